// Any bytes as content.xml, converted with the embedded stylesheet: the conversion gives a result
// or a Failure, and never crashes, leaks, hangs or exhausts memory. Its time limit is shortened
// well below the fuzzer's timeout, so that an input the limit stops is a Failure and not a hang,
// and the sanitizers' slowdown cannot make a real hang look like one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "folivant/conversion.h"
#include "folivant/failure.h"
#include "folivant/stylesheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string stylesheet = folivant::LoadStylesheet();
    static const folivant::ConversionLimits limits = [] {
        folivant::ConversionLimits shortened;
        shortened.time = std::chrono::seconds(3);
        return shortened;
    }();
    try {
        folivant::ConvertContent(std::string_view(reinterpret_cast<const char*>(data), size),
                                 stylesheet, limits);
    } catch (const folivant::Failure&) {
    }
    return 0;
}
