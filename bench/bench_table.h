// SPDX-License-Identifier: MIT
#pragma once
// The benchmarks' one table: figures taken three times, each in a fresh process of the
// benchmark's own, shown as the median and the three runs next to an anchor, with the ratio
// and the goal.
#include "bench_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quay::bench {

constexpr int kRuns = 3;

// The runs of one figure, and their median.
struct Figure {
    std::vector<double> runs;
    double median() const {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

inline Figure threeTimes(const std::function<double()> &measure) {
    Figure figure;
    for (int run = 0; run < kRuns; ++run)
        figure.runs.push_back(measure());
    return figure;
}

inline Figure scaled(const Figure &figure, double factor) {
    Figure result = figure;
    for (double &run : result.runs)
        run *= factor;
    return result;
}

// This benchmark's program run with the arguments in a process of its own: the key=value
// lines it prints.
inline std::map<std::string, double> runChild(const QStringList &arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(kWaitMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        fail("the measuring process failed: " + arguments.join(u' ').toStdString());
    std::map<std::string, double> values;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values[line.left(equals).toStdString()] = line.mid(equals + 1).toDouble();
    }
    return values;
}

// Three processes with the same arguments: one figure per key.
inline std::map<std::string, Figure> threeChildren(const QStringList &arguments) {
    std::map<std::string, Figure> figures;
    for (int run = 0; run < kRuns; ++run)
        for (const auto &[key, value] : runChild(arguments))
            figures[key].runs.push_back(value);
    return figures;
}

inline std::string runsOf(const Figure &figure, const char *format) {
    std::string text;
    for (double run : figure.runs) {
        char cell[32];
        std::snprintf(cell, sizeof cell, format, run);
        if (!text.empty())
            text += ' ';
        text += cell;
    }
    return text;
}

// Milliseconds to a tenth, counts whole, anything else to a hundredth.
inline const char *formatFor(const char *unit) {
    if (std::strcmp(unit, "ms") == 0)
        return "%.1f";
    if (unit[0] == '\0' || std::strcmp(unit, "characters") == 0)
        return "%.0f";
    return "%.2f";
}

// "1.23 s (1.20 1.23 1.31)": the median with its unit, and the runs.
inline std::string cellOf(const Figure &figure, const char *unit) {
    const char *format = formatFor(unit);
    char median[32];
    std::snprintf(median, sizeof median, format, figure.median());
    std::string cell = median;
    if (unit[0] != '\0')
        cell += std::string(" ") + unit;
    return cell + " (" + runsOf(figure, format) + ")";
}

// A row of the table: the window's figure next to its anchor, the ratio and the goal.
inline void row(const char *what, const Figure &window, const char *anchorName, const Figure &anchor,
                const char *unit, const char *goal) {
    std::printf("| %s | %s | %s: %s | %.2fx | %s |\n", what, cellOf(window, unit).c_str(), anchorName,
                cellOf(anchor, unit).c_str(), window.median() / anchor.median(), goal);
    std::fflush(stdout);
}

// A row with no anchor: the figure against its goal.
inline void rowAlone(const char *what, const Figure &window, const char *unit, const char *goal) {
    std::printf("| %s | %s | | | %s |\n", what, cellOf(window, unit).c_str(), goal);
    std::fflush(stdout);
}

} // namespace quay::bench
