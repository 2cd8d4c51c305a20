// Pages named .pdf or .png: the PostScript page is drawn into a scratch file
// as for any other name, then ghostscript (gs), run as a program of its own,
// turns it into the page the user named, cropped to its bounding box.
#pragma once

#include <string>
#include <vector>

#include "control/outputs.h"
#include "core/run_options.h"

namespace talvex {

// The resolution of a .png page when --dpi does not give one.
constexpr int DEFAULT_PNG_DPI = 300;

// Before anything is read: a page to be converted needs gs on the PATH (the
// run ends with code 69 when there is none), and --dpi says so when the page
// is no .png, which it cannot take effect on.
void check_page_conversion(const RunOptions& options);

// The arguments gs is run with to turn the PostScript file `ps_path` into a
// page of `format` on its standard output (the program name first).
std::vector<std::string> converter_arguments(PageFormat format, int dpi, const std::string& ps_path);

// Runs gs on the finished scratch page `postscript` and writes what it makes
// into `page`. The run ends with code 69 when gs cannot be started, fails
// (its last message kept as the reason) or runs longer than
// `timeout_seconds` (it is killed), with 74 when the page cannot be
// written; the page is then taken away by its destructor.
void convert_page(const OutputPage& postscript, PageFormat format, int dpi, int timeout_seconds, OutputPage& page);

}  // namespace talvex
