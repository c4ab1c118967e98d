// Any bytes as content.xml, converted with the embedded stylesheet: the conversion gives a result
// or a Failure, and never crashes, leaks, hangs or exhausts memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "folivant/conversion.h"
#include "folivant/failure.h"
#include "folivant/stylesheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string stylesheet = folivant::LoadStylesheet();
    try {
        folivant::ConvertContent(std::string_view(reinterpret_cast<const char*>(data), size),
                                 stylesheet);
    } catch (const folivant::Failure&) {
    }
    return 0;
}
