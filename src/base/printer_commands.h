// Every printer command the devices send, by its ESC/POS name.
#pragma once

#include <array>
#include <cstdint>

namespace kd::cmd {

inline constexpr std::uint8_t ESC = 0x1B;
inline constexpr std::uint8_t GS = 0x1D;
inline constexpr std::uint8_t FS = 0x1C;
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t FF = 0x0C;

inline constexpr std::array<std::uint8_t, 3> kSelectPrinter{ESC, '=', 0x01};     // ESC = 1
inline constexpr std::array<std::uint8_t, 3> kStatusBackOn{FS, 'a', 0x0F};       // FS a 15
inline constexpr std::array<std::uint8_t, 3> kRequestIdentity{GS, 'I', 0x42};    // GS I 66
inline constexpr std::array<std::uint8_t, 3> kUpsideDownOff{ESC, '{', 0x00};     // ESC { 0
inline constexpr std::array<std::uint8_t, 3> kRotation90Off{ESC, 'V', 0x00};     // ESC V 0

inline constexpr std::uint8_t kLineSpacing = '3';  // ESC 3 n
inline constexpr std::uint8_t kCodeTable = 't';    // ESC t n
inline constexpr std::uint8_t kPrintMode = '!';    // ESC ! n

}  // namespace kd::cmd
