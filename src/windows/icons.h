#pragma once

#include <QIcon>
#include <QPixmap>

namespace quay {

// The programs' window icon, drawn at 16, 24, 32, 48 and 64 pixels.
QIcon WindowIcon();
QPixmap WindowIconImage(int size);

// The 16 x 16 picture of the header band that opens the socket information.
QPixmap SocketInformationPicture();

} // namespace quay
