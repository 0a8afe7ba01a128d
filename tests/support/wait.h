// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace quay::test {

// Runs the event loop until the condition holds or the deadline passes; returns the condition.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// The error log of the current working folder ("" when there is none), and its line count.
std::string readErrorLog();
int errorLogLineCount();

} // namespace quay::test

namespace quay::test {

// How many descriptors the process holds open now.
int openDescriptorCount();

// The widgets the Tab key visits in steps presses, starting with the focus on first.
QList<QWidget *> tabWalk(QWidget *first, int steps);

} // namespace quay::test
