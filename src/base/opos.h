// Published OPOS values used by the service objects.
#pragma once

#include <cstdint>

namespace kd::opos {

// Result codes.
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kClosed = 101;
inline constexpr std::int32_t kNotClaimed = 103;
inline constexpr std::int32_t kNoService = 104;
inline constexpr std::int32_t kDisabled = 105;
inline constexpr std::int32_t kIllegal = 106;
inline constexpr std::int32_t kNoHardware = 107;
inline constexpr std::int32_t kOffline = 108;
inline constexpr std::int32_t kFailure = 111;
inline constexpr std::int32_t kTimeout = 112;

// Device states (the State property).
inline constexpr std::int32_t kStateClosed = 1;
inline constexpr std::int32_t kStateIdle = 2;
inline constexpr std::int32_t kStateBusy = 3;
inline constexpr std::int32_t kStateError = 4;

// Power states and reporting.
inline constexpr std::int32_t kPowerUnknown = 2000;
inline constexpr std::int32_t kPowerOnline = 2001;
inline constexpr std::int32_t kPowerOffOffline = 2004;
inline constexpr std::int32_t kPowerReportingStandard = 1;

// Rotations (RotatePrint, RotateSpecial).
inline constexpr std::int32_t kRotateNormal = 1;
inline constexpr std::int32_t kRotateRight90 = 257;
inline constexpr std::int32_t kRotateLeft90 = 258;
inline constexpr std::int32_t kRotate180 = 259;

// SetLogo locations.
inline constexpr std::int32_t kLogoTop = 1;
inline constexpr std::int32_t kLogoBottom = 2;

// Health check levels.
inline constexpr std::int32_t kHealthInternal = 1;
inline constexpr std::int32_t kHealthExternal = 2;
inline constexpr std::int32_t kHealthInteractive = 3;

// Common property indexes.
inline constexpr std::int32_t kPropClaimed = 1;
inline constexpr std::int32_t kPropDeviceEnabled = 3;
inline constexpr std::int32_t kPropResultCode = 6;
inline constexpr std::int32_t kPropResultCodeExtended = 7;
inline constexpr std::int32_t kPropState = 9;
inline constexpr std::int32_t kPropPowerNotify = 13;
inline constexpr std::int32_t kPropCheckHealthText = 1000001;
inline constexpr std::int32_t kPropDeviceDescription = 1000002;
inline constexpr std::int32_t kPropDeviceName = 1000003;
inline constexpr std::int32_t kPropServiceObjectDescription = 1000004;

}  // namespace kd::opos
