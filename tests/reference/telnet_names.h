// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// Show Telnet Commands written out plainly, as the fuzz targets' reference for what the traffic
// model shows. No program calls it, and it shares no code with the model.
namespace quay {

// What bytes show as under Show Telnet Commands (without Hide Character Codes): data bytes as
// convertData shows them, and the bytes of each telnet command as the words of one marker
// naming it ("IAC DO TERMINAL-TYPE"). command holds the bytes of the command that the bytes
// before ended inside of, from its IAC on, and gets those of the one these end inside of.
// marker gets for each character whether it is of a marker (a CHR marker or a command's).
std::string convertNamed(const std::string &bytes, std::string &command, std::vector<bool> &marker);

} // namespace quay
