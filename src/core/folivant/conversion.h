#pragma once

#include <string>
#include <string_view>

namespace folivant {

// Receives a conversion's result text piece by piece, so that a large page is never held whole.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void Append(std::string_view text) = 0;
};

// Applies the XSLT 1.0 `stylesheet` to an OpenDocument content part and returns the result's
// serialisation (UTF-8). Any error reported by the parser or the transformation is a Failure, as
// is a result that would outgrow the conversion's memory budget. No external entity, DTD or
// network resource is ever read.
std::string ConvertContent(std::string_view content, std::string_view stylesheet);

// The same for the content part stored at `contentPath`, its result written into `result`.
void ConvertContentFile(const std::string& contentPath, std::string_view stylesheet,
                        TextSink& result);

}  // namespace folivant
