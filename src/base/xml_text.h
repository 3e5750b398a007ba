// Text placed in an XML document (the statistics report).
#pragma once

#include <string>
#include <string_view>

namespace kd {

// text with the five characters XML gives a meaning to written as entities, so that it
// can stand in element content and in attribute values of either quote.
std::string XmlEscaped(std::string_view text);

}  // namespace kd
