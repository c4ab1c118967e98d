#pragma once

#include <string>

#include "test_files.h"

// A book of `pages` pages of about 3000 characters, each opening with a heading and holding a
// note; the last note's text is kLastNote. `opening` (content.xml's body) comes before them.
inline constexpr const char* kLastNote = "The last note of the book";

inline std::string BigBook(int pages, const std::string& opening = "") {
    const std::string sentence =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua, Straße café naïve. ";
    std::string body = opening;
    for (int page = 1; page <= pages; ++page) {
        const std::string number = std::to_string(page);
        body += "<text:h text:outline-level=\"1\">Chapter " + number + "</text:h>";
        for (int paragraph = 0; paragraph < 20; ++paragraph) {
            body += "<text:p>" + sentence;
            if (paragraph == 10) {
                body += "<text:note text:note-class=\"footnote\"><text:note-citation>" + number +
                        "</text:note-citation><text:note-body><text:p>" +
                        (page == pages ? std::string(kLastNote) : "Note " + number) +
                        "</text:p></text:note-body></text:note>";
            }
            body += "</text:p>";
        }
    }
    return testing_files::MakeOdt(testing_files::ContentXml(body));
}
