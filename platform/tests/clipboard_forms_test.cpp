// Which forms of another program's clipboard offer are read to keep it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clipboard_forms.h"

using zorvik::platform::clipboard_forms_to_read;

TEST(ClipboardForms, TextFirstQueriesOutOnePicture) {
    struct Case {
        const char* what;
        std::vector<std::string> offered, read;
    };
    const Case cases[] = {
        {"text forms first in the readers' order, queries and handles left out",
         {"TARGETS", "TIMESTAMP", "text/html", "STRING", "UTF8_STRING", "PIXMAP", "MULTIPLE", "text/plain"},
         {"UTF8_STRING", "STRING", "text/plain", "text/html"}},
        {"a screenshot offered in every encoding keeps its PNG only",
         {"TARGETS", "image/jpeg", "image/tiff", "image/png", "image/bmp", "image/x-icon", "text/uri-list"},
         {"image/png", "text/uri-list"}},
        {"without PNG the first picture format is kept",
         {"image/bmp", "image/jpeg", "UTF8_STRING"},
         {"UTF8_STRING", "image/bmp"}},
        {"a form offered twice is read once", {"text/html", "text/html", ""}, {"text/html"}},
    };
    for (const Case& c : cases) EXPECT_EQ(clipboard_forms_to_read(c.offered), c.read) << c.what;
}
