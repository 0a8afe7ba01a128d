// SPDX-License-Identifier: MIT
#pragma once

#include <QMimeData>
#include <QString>

#include <functional>
#include <string_view>

namespace quay {

// Clipboard text of Latin-1 characters, appended a piece at a time, with the line ends other
// programs on the desktop expect: CR LF and a lone CR each become one LF (a CR at the end of one
// piece and a LF at the start of the next are one pair).
class LfText {
public:
    explicit LfText(qsizetype expected) { text_.reserve(expected); }
    void append(std::string_view chars);
    QString take() { return std::move(text_); }

private:
    QString text_;
    bool afterCr_ = false;
};

// Plain text that is made only when a program asks for it (a paste of the primary selection
// with the middle button): make() runs then, each time. An empty QString means nothing to give.
class LazyTextMimeData : public QMimeData {
    Q_OBJECT

public:
    explicit LazyTextMimeData(std::function<QString()> make) : make_(std::move(make)) {}

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::function<QString()> make_;
};

} // namespace quay
