// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// The display conversion written out plainly, as the tests and the
// fuzz targets' reference for what the traffic model (core/traffic_text.h) shows. No program
// calls them, and they share no code with the model.
namespace quay {

// Display text of received bytes: 32..126 unchanged, every other byte as its CHR marker
// ("CHR(13)"), and a line feed's marker followed by CR LF so that the view breaks the line there.
std::string convertData(const std::string &bytes);

// Appends convertData(bytes) to out.
void appendConvertedData(const std::string &bytes, std::string &out);

} // namespace quay
