// Measures the receive pipeline of the real server window against its performance targets, side
// by side with two baselines in the same run, and prints one table and a summary line.
//   pipeline_bench            everything; starts itself again for the memory and flood targets
//   pipeline_bench --memory   only the memory target, in a fresh process (prints a result line)
//   pipeline_bench --flood    only the responsiveness target, in a fresh process (likewise)
// Run it on the offscreen platform: scripts/bench does.
#include "qtextedit_view.h"

#include "core/display_text.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "server/server_window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quay::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kChunk = 64 * 1024;
constexpr int kRandomChunks = 1024;   // 64 MiB: targets 1, 2 and 3
constexpr int kTextChunks = 256;      // 16 MiB of printable text
constexpr int kQTextEditChunks = 64;  // 4 MiB: target 4
constexpr int kGrowthWindow = 32;     // chunks whose median stands for "the first" and "the 1000th"
constexpr std::size_t kMemoryBytes = 64 * kMiB;
constexpr std::size_t kFloodBytes = 256 * kMiB;
constexpr std::uint64_t kRandomSeed = 20150511;
constexpr std::uint64_t kTextSeed = 1;
constexpr int kWaitMs = 120000; // for any one step; a step that takes longer is a failure

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "pipeline_bench: %s\n", what.c_str());
    std::exit(2);
}

void Progress(const char *step) {
    std::fprintf(stderr, "... %s\n", step);
    std::fflush(stderr);
}

// The bytes a peer sends: random bytes, or printable text with a line feed every ~80 bytes,
// generated chunk by chunk from a fixed seed so that a flood needs no copy of itself in memory.
class ByteSource {
public:
    enum class Kind { Random, Text };

    ByteSource(Kind kind, std::uint64_t seed) : kind_(kind), random_(seed) {}

    void fill(std::string &chunk) {
        if (kind_ == Kind::Random) {
            for (std::size_t i = 0; i < chunk.size(); i += 8) {
                const std::uint64_t word = random_();
                std::memcpy(chunk.data() + i, &word, std::min<std::size_t>(8, chunk.size() - i));
            }
            return;
        }
        for (char &c : chunk) {
            if (lineLeft_-- == 0) {
                c = '\n';
                lineLeft_ = 60 + static_cast<int>(random_() % 41);
            } else {
                c = static_cast<char>(32 + random_() % 95);
            }
        }
    }

    std::string next(std::size_t size = kChunk) {
        std::string chunk(size, '\0');
        fill(chunk);
        return chunk;
    }

private:
    Kind kind_;
    std::mt19937_64 random_;
    int lineLeft_ = 80;
};

std::size_t ResidentBytes() {
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu %lu", &size, &resident) != 2)
        Fail("cannot read /proc/self/statm");
    std::fclose(statm);
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        Fail("no free port");
    return probe.serverPort();
}

// Runs the event loop as exec() does, sleeping until events come, until the condition holds; a
// step that never completes ends the run (the window's one-second timer keeps it waking up).
template <typename Condition>
void WaitFor(Condition condition, const char *what) {
    QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            Fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The bare loop the pipeline is measured against: convert the bytes with the core conversion and
// record the marker ranges into a vector; both buffers are reused from one call to the next.
class BareLoop {
public:
    void run(const std::string &bytes) {
        display_.clear();
        AppendConvertedData(bytes, display_);
        markers_.clear();
        ForEachMarkerRange(display_.data(), display_.size(),
                           [this](const MarkerRange &marker) { markers_.push_back(marker); });
    }

private:
    std::string display_;
    std::vector<MarkerRange> markers_;
};

// One arrival event the window handled: its duration and the bytes it took.
struct Arrival {
    Clock::duration time;
    std::size_t bytes;
};

// A real server window on the offscreen platform, and the duration of each arrival event it
// handles: from the moment the event loop hands the socket's read notification to Qt (Qt then
// reads from the system into its buffer) to the return of the window's DataArrival. A queued
// re-announcement of bytes left in the buffer starts an event just the same. The window's own
// handler is connected to the socket's dataArrival signal first (in its constructor), so a slot
// connected here runs right after it returns.
class TimedWindow : public QObject {
public:
    TimedWindow() : window_(std::make_unique<ServerWindow>(FreePort())) {
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get()))
            Fail("the server window was not exposed");
        qApp->installEventFilter(this);
        connect(&window_->socket(), &SocketControl::dataArrival, this, &TimedWindow::arrivalDone);
    }

    ~TimedWindow() override { qApp->removeEventFilter(this); }

    ServerWindow &window() const { return *window_; }
    quint16 port() const { return static_cast<quint16>(window_->socket().localPort()); }
    const std::vector<Arrival> &arrivals() const { return arrivals_; }

    void waitConnected() {
        WaitFor([&] { return window_->socket().state() == SocketControl::Connected; },
                "the connection");
        rawSeen_ = window_->strRawData.size();
    }

    void waitForRaw(std::size_t size) {
        WaitFor([&] { return window_->strRawData.size() >= size; }, "the window to take the bytes");
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::SockAct) {
            const auto *notifier = qobject_cast<QSocketNotifier *>(watched);
            if (notifier != nullptr && notifier->type() == QSocketNotifier::Read
                && notifier->socket() == window_->socket().socketHandle())
                eventStart_ = Clock::now();
        } else if (event->type() == QEvent::MetaCall && watched == &window_->socket()) {
            eventStart_ = Clock::now();
        }
        return false;
    }

private:
    void arrivalDone() {
        const Clock::time_point end = Clock::now();
        if (!eventStart_)
            Fail("an arrival event began unseen");
        const std::size_t raw = window_->strRawData.size();
        arrivals_.push_back({end - *eventStart_, raw - rawSeen_});
        rawSeen_ = raw;
        eventStart_.reset();
    }

    std::unique_ptr<ServerWindow> window_;
    std::optional<Clock::time_point> eventStart_;
    std::vector<Arrival> arrivals_;
    std::size_t rawSeen_ = 0;
};

// Pipeline and bare loop on the same chunks, chunk by chunk, interleaved so that both see the
// same state of this noisy machine.
struct ChunkRun {
    std::vector<double> pipelineMs; // per chunk: its arrival events
    std::vector<double> bareMs;     // per chunk: the bare loop on the same pieces
    std::size_t arrivals = 0;
    double pipelineTotal() const { return Sum(pipelineMs); }
    double bareTotal() const { return Sum(bareMs); }
    static double Sum(const std::vector<double> &v) {
        double total = 0;
        for (double x : v)
            total += x;
        return total;
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MedianOf(const std::vector<double> &values, std::size_t from, std::size_t to) {
    return Median(std::vector<double>(values.begin() + from, values.begin() + to));
}

// Sends chunks from a peer socket on the UI thread, each once the window took the one before.
ChunkRun RunChunks(TimedWindow &timed, ByteSource source, int chunks) {
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, timed.port());
    timed.waitConnected();
    ServerWindow &window = timed.window();
    BareLoop bare;
    ChunkRun run;
    for (int i = 0; i < chunks; ++i) {
        const std::string chunk = source.next();
        const std::size_t firstArrival = timed.arrivals().size();
        const std::size_t target = window.strRawData.size() + chunk.size();
        peer.write(chunk.data(), static_cast<qint64>(chunk.size()));
        peer.flush();
        timed.waitForRaw(target);

        Clock::duration pipeline{};
        std::vector<std::string> pieces; // what each arrival took
        std::size_t offset = 0;
        for (std::size_t a = firstArrival; a < timed.arrivals().size(); ++a) {
            const Arrival &arrival = timed.arrivals()[a];
            pipeline += arrival.time;
            pieces.push_back(chunk.substr(offset, arrival.bytes));
            offset += arrival.bytes;
        }
        if (offset != chunk.size() || window.strRawData.size() != target)
            Fail("the arrivals do not add up to the chunk");
        const Clock::time_point bareStart = Clock::now();
        for (const std::string &piece : pieces)
            bare.run(piece);
        const Clock::duration bareTime = Clock::now() - bareStart;

        run.pipelineMs.push_back(Ms(pipeline));
        run.bareMs.push_back(Ms(bareTime));
        run.arrivals += pieces.size();
    }
    QCoreApplication::processEvents(); // the last paint
    if (window.txtData->length() != window.lngShownLength)
        Fail("the view and lngShownLength disagree");
    return run;
}

struct Rerender {
    double switchViewMs = 0;
    double bareMs = 0;
};

// SwitchView over the window's raw buffer, against the bare loop over the same bytes in
// pieces of 64 KiB (its buffers stay in the cache: the strictest baseline).
Rerender RunRerender(ServerWindow &window) {
    const std::string &raw = window.strRawData;
    const std::string expected = ConvertData(raw);
    if (window.txtData->text() != expected)
        Fail("the arrivals built another text");
    Rerender result;
    BareLoop bare;
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < raw.size(); at += kChunk)
        pieces.push_back(raw.substr(at, kChunk));
    const Clock::time_point bareStart = Clock::now();
    for (const std::string &piece : pieces)
        bare.run(piece);
    result.bareMs = Ms(Clock::now() - bareStart);
    pieces.clear();

    const Clock::time_point start = Clock::now();
    window.SwitchView(true);
    result.switchViewMs = Ms(Clock::now() - start);
    if (window.txtData->text() != expected || window.lngShownLength != window.txtData->length())
        Fail("the re-render shows another text");
    QCoreApplication::processEvents();
    return result;
}

// The arrival steps of the window (convert, append, display colour, markers, caret), done on the
// QTextEdit baseline for each chunk; returns the time of the steps only, not of painting.
double RunQTextEdit(ByteSource source, int chunks) {
    QTextEditView view;
    view.widget()->show();
    if (!QTest::qWaitForWindowExposed(view.widget()))
        Fail("the QTextEdit was not exposed");
    std::int64_t shown = 0;
    Clock::duration total{};
    for (int i = 0; i < chunks; ++i) {
        const std::string chunk = source.next();
        const Clock::time_point start = Clock::now();
        const std::string display = ConvertData(chunk);
        view.setDisplayVisible(false);
        view.setSelStart(view.length());
        view.setSelText(display);
        const std::int64_t n = view.length() - shown;
        view.setSelStart(shown);
        view.setSelLength(n);
        view.setSelColor(MainWindow::kDisplayTextColor);
        const std::string piece = view.piece(shown, n);
        ForEachMarkerRange(piece.data(), piece.size(), [&](const MarkerRange &marker) {
            view.setSelStart(shown + static_cast<std::int64_t>(marker.offset));
            view.setSelLength(static_cast<std::int64_t>(marker.length));
            view.setSelColor(MainWindow::kMarkerColor);
        });
        view.setSelStart(view.length());
        view.setDisplayVisible(true);
        shown += n;
        total += Clock::now() - start;
        QCoreApplication::processEvents();
        if (i % 8 == 7)
            std::fprintf(stderr, "    QTextEdit: %d of %d chunks, %.0f s\n", i + 1, chunks,
                         Ms(total) / 1000);
    }
    return Ms(total);
}

// A peer on a thread of its own, without Qt: connects to the window and sends `total` bytes from
// the source as fast as the window takes them. It keeps the connection open until destroyed.
class FloodPeer {
public:
    FloodPeer(quint16 port, ByteSource source, std::size_t total)
        : thread_([this, port, source, total]() mutable { send(port, source, total); }) {}

    ~FloodPeer() {
        thread_.join();
        if (socket_ >= 0)
            ::close(socket_);
    }

private:
    void send(quint16 port, ByteSource &source, std::size_t total) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_ < 0 || ::connect(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            Fail("the flood peer cannot connect");
        std::string chunk(kChunk, '\0');
        for (std::size_t sent = 0; sent < total;) {
            chunk.resize(std::min(kChunk, total - sent));
            source.fill(chunk);
            for (std::size_t at = 0; at < chunk.size();) {
                const ssize_t n = ::send(socket_, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    Fail(std::string("the flood peer cannot send: ") + std::strerror(errno));
                at += static_cast<std::size_t>(n);
            }
            sent += chunk.size();
        }
    }

    int socket_ = -1;
    std::thread thread_;
};

// Whether the window holds exactly what the source sent, raw and converted.
bool WindowHoldsTheFlood(const ServerWindow &window, ByteSource source, std::size_t total) {
    const std::string &raw = window.strRawData;
    const std::string &text = window.txtData->text();
    if (raw.size() != total)
        return false;
    std::string chunk(kChunk, '\0'), display;
    std::size_t shown = 0;
    for (std::size_t at = 0; at < total; at += kChunk) {
        chunk.resize(std::min(kChunk, total - at));
        source.fill(chunk);
        if (raw.compare(at, chunk.size(), chunk) != 0)
            return false;
        display.clear();
        AppendConvertedData(chunk, display);
        if (text.compare(shown, display.size(), display) != 0)
            return false;
        shown += display.size();
    }
    return shown == text.size();
}

// Target 5, in a process of its own: resident memory before and after 64 MiB of random bytes.
int MemoryMain() {
    TimedWindow timed;
    QCoreApplication::processEvents();
    const std::size_t before = ResidentBytes();
    {
        FloodPeer peer(timed.port(), ByteSource(ByteSource::Kind::Random, kRandomSeed), kMemoryBytes);
        timed.waitConnected();
        timed.waitForRaw(kMemoryBytes);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const std::size_t after = ResidentBytes();
    ServerWindow &window = timed.window();
    if (!WindowHoldsTheFlood(window, ByteSource(ByteSource::Kind::Random, kRandomSeed), kMemoryBytes))
        Fail("the window does not hold what the peer sent");
    std::printf("memory before=%zu after=%zu received=%zu text=%zu arrivals=%zu\n", before, after,
                window.strRawData.size(), window.txtData->text().size(), timed.arrivals().size());
    return 0;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QWidget *widget_;
};

// Mean time of a full synchronous repaint of the view's viewport.
double RepaintMs(TrafficView &view) {
    constexpr int kRepaints = 20;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kRepaints; ++i)
        view.viewport()->repaint();
    return Ms(Clock::now() - start) / kRepaints;
}

// Target 6, in a process of its own: 256 MiB flooded over loopback while a 10 ms timer of the
// window's event loop records the longest wait between its ticks.
int FloodMain() {
    TimedWindow timed;
    ServerWindow &window = timed.window();
    PaintCounter paints(window.txtData->viewport());
    Clock::time_point lastTick{};
    Clock::duration worstGap{};
    int ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
        ++ticks;
    });

    Clock::time_point start, end;
    {
        FloodPeer peer(timed.port(), ByteSource(ByteSource::Kind::Random, kRandomSeed), kFloodBytes);
        timed.waitConnected();
        paints.paints = 0;
        start = lastTick = Clock::now();
        timer.start();
        timed.waitForRaw(kFloodBytes);
        end = Clock::now();
        // The wait that the flood's last moments caused ends with the next tick.
        const int ticksAtEnd = ticks;
        WaitFor([&] { return ticks > ticksAtEnd; }, "the timer");
        timer.stop();
    }
    const int floodPaints = paints.paints;
    if (!WindowHoldsTheFlood(window, ByteSource(ByteSource::Kind::Random, kRandomSeed), kFloodBytes))
        Fail("the window does not hold what the peer sent");
    Clock::duration longestArrival{};
    for (const Arrival &arrival : timed.arrivals())
        longestArrival = std::max(longestArrival, arrival.time);

    // A repaint of the whole viewport with everything shown, then with only the last 64 KiB of
    // the display text coloured the same way: the same lines are visible, so painting that
    // touches only them takes the same time.
    TrafficView &view = *window.txtData;
    QCoreApplication::processEvents();
    const double bigRepaint = RepaintMs(view);
    const std::size_t shown = view.text().size();
    std::string tail = view.text().substr(shown - kChunk);
    tail.erase(0, tail.find('\n') + 1); // from a line start
    window.mnuViewClearWindow_Click();
    view.setText(tail);
    view.setSelStart(0);
    view.setSelLength(view.length());
    view.setSelColor(MainWindow::kDisplayTextColor);
    window.ColorizeText(0, view.length());
    view.setSelStart(view.length());
    QCoreApplication::processEvents();
    const double smallRepaint = RepaintMs(view);
    std::printf("flood seconds=%.3f worst_gap_ms=%.1f ticks=%d paints=%d arrivals=%zu "
                "longest_arrival_ms=%.1f repaint_ms=%.2f small_repaint_ms=%.2f shown=%zu\n",
                Ms(end - start) / 1000, Ms(worstGap), ticks, floodPaints, timed.arrivals().size(),
                Ms(longestArrival), bigRepaint, smallRepaint, shown);
    return 0;
}

// Runs this program again with one flag and reads back its result line as name=value pairs.
std::map<std::string, double> RunChild(const char *flag) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(flag)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        Fail(std::string("the ") + flag + " run failed");
    std::istringstream words(child.readAllStandardOutput().toStdString());
    std::map<std::string, double> values;
    std::string word;
    while (words >> word) {
        const auto equals = word.find('=');
        if (equals != std::string::npos)
            values[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
    }
    return values;
}

const char *Verdict(bool met) { return met ? "met" : "MISSED"; }

int BenchMain() {
    Progress("memory: 64 MiB of random bytes into a fresh window (own process)");
    std::map<std::string, double> memory = RunChild("--memory");

    Progress("arrivals: 1024 chunks of 64 KiB of random bytes");
    auto randomWindow = std::make_unique<TimedWindow>();
    const ChunkRun random = RunChunks(*randomWindow, ByteSource(ByteSource::Kind::Random, kRandomSeed),
                                      kRandomChunks);
    Progress("re-render: SwitchView over the 64 MiB");
    const Rerender rerender = RunRerender(randomWindow->window());
    randomWindow.reset();

    Progress("arrivals: 256 chunks of 64 KiB of printable text");
    auto textWindow = std::make_unique<TimedWindow>();
    const ChunkRun text = RunChunks(*textWindow, ByteSource(ByteSource::Kind::Text, kTextSeed),
                                    kTextChunks);
    textWindow.reset();

    Progress("QTextEdit baseline: the first 4 MiB of the random chunks");
    const double qtextedit = RunQTextEdit(ByteSource(ByteSource::Kind::Random, kRandomSeed),
                                          kQTextEditChunks);

    Progress("flood: 256 MiB of random bytes into a fresh window (own process)");
    std::map<std::string, double> flood = RunChild("--flood");

    // Target 1.
    const double randomRatio = random.pipelineTotal() / random.bareTotal();
    const double textRatio = text.pipelineTotal() / text.bareTotal();
    // Target 2: the median of the 32 chunks up to the 1000th against that of the first 32.
    const double firstChunks = MedianOf(random.pipelineMs, 0, kGrowthWindow);
    const double chunks1000 = MedianOf(random.pipelineMs, 1000 - kGrowthWindow, 1000);
    const double growth = chunks1000 / firstChunks;
    // Target 3.
    const double rerenderRatio = rerender.switchViewMs / rerender.bareMs;
    // Target 4: ours is the window's arrival events for the same first 64 chunks.
    double ours4MiB = 0;
    for (int i = 0; i < kQTextEditChunks; ++i)
        ours4MiB += random.pipelineMs[static_cast<std::size_t>(i)];
    const double qtexteditRatio = qtextedit / ours4MiB;
    // Target 5.
    const double grown = memory["after"] - memory["before"];
    const double bytesPerByte = grown / memory["received"];
    // Target 6.
    const double worstGap = flood["worst_gap_ms"];
    const double floodSeconds = flood["seconds"];
    const double framesInFlood = floodSeconds * 1000 / 16;
    const double repaintRatio = flood["repaint_ms"] / flood["small_repaint_ms"];

    std::printf("\nHow it is measured (nproc %u, QT_QPA_PLATFORM=%s):\n",
                std::thread::hardware_concurrency(), qgetenv("QT_QPA_PLATFORM").constData());
    std::printf(
        "- pipeline: a peer QTcpSocket sends each 64 KiB chunk over loopback to a shown Quaystand\n"
        "  window. An arrival is timed from the socket's read notification (Qt's read from the\n"
        "  system included) to the return of the window's DataArrival; nothing is subtracted.\n"
        "  Painting between chunks is not timed.\n"
        "- bare: AppendConvertedData into a reused string, then every marker range into a reused\n"
        "  vector, on the very pieces each arrival took, right after it (no allocation, no page\n"
        "  fault: the strictest baseline). The re-render's bare loop runs over the same 64 MiB,\n"
        "  64 KiB at a time.\n"
        "- QTextEdit: the window's arrival steps on a stock QTextEdit (undo off, one edit block\n"
        "  while hidden, the caret moved when shown), painting not timed, against the window's\n"
        "  first 64 arrivals of the same bytes.\n"
        "- memory and flood: each in a fresh process, the peer on its own thread generating the\n"
        "  bytes as it sends; memory is the growth of VmRSS per received byte, flood gaps are the\n"
        "  longest wait between ticks of a 10 ms timer in the window's event loop.\n\n");

    std::printf("%-40s %-50s %s\n", "target", "measured", "limit");
    auto row = [](const char *target, const std::string &measured, const char *limit, bool met) {
        std::printf("%-40s %-50s %-9s %s\n", target, measured.c_str(), limit, Verdict(met));
    };
    auto format = [](const char *pattern, auto... values) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, pattern, values...);
        return std::string(buffer);
    };
    row("1 arrivals, random, 1024 x 64 KiB",
        format("%.0f ms vs bare %.0f ms: %.2fx", random.pipelineTotal(), random.bareTotal(), randomRatio),
        "3x", randomRatio <= 3);
    row("1 arrivals, text lines, 256 x 64 KiB",
        format("%.0f ms vs bare %.0f ms: %.2fx", text.pipelineTotal(), text.bareTotal(), textRatio),
        "3x", textRatio <= 3);
    row("2 chunks 969-1000 vs 1-32 (medians)",
        format("%.2f ms vs %.2f ms: %.2fx", chunks1000, firstChunks, growth), "1.3x", growth <= 1.3);
    row("3 re-render (SwitchView) of 64 MiB",
        format("%.0f ms vs bare %.0f ms: %.2fx", rerender.switchViewMs, rerender.bareMs, rerenderRatio),
        "3x", rerenderRatio <= 3);
    row("4 QTextEdit view at 4 MiB",
        format("%.1f s vs ours %.0f ms: %.0fx slower", qtextedit / 1000, ours4MiB, qtexteditRatio),
        ">= 50x", qtexteditRatio >= 50);
    row("5 memory after 64 MiB random",
        format("VmRSS +%.0f MB: %.2f B/B", grown / 1e6, bytesPerByte), "8 B/B", bytesPerByte <= 8);
    row("6 10 ms timer, 256 MiB flood",
        format("worst gap %.0f ms (%.0f ticks in %.1f s)", worstGap, flood["ticks"], floodSeconds),
        "100 ms", worstGap <= 100);
    row("6 paints during the flood",
        format("%.0f paints in %.0f frames of 16 ms", flood["paints"], framesInFlood), "1/frame",
        flood["paints"] <= framesInFlood + 1);
    row("6 repaint: all shown vs the last 64 KiB",
        format("%.2f ms at %.0f MB vs %.2f ms: %.2fx", flood["repaint_ms"], flood["shown"] / 1e6,
               flood["small_repaint_ms"], repaintRatio),
        "visible", repaintRatio <= 2);
    std::printf("(arrival events: %zu for the random chunks, %zu for the text; %.0f in the flood, the "
                "longest %.1f ms)\n\n",
                random.arrivals, text.arrivals, flood["arrivals"], flood["longest_arrival_ms"]);
    std::printf("pipeline %.1fx bare, rerender %.1fx bare, qtextedit %.0fx slower, %.1f B/B, "
                "worst gap %.0f ms\n",
                std::max(randomRatio, textRatio), rerenderRatio, qtexteditRatio, bytesPerByte, worstGap);
    return 0;
}

} // namespace
} // namespace quay::bench

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--memory")
        return quay::bench::MemoryMain();
    if (mode == "--flood")
        return quay::bench::FloodMain();
    if (!mode.empty()) {
        std::fprintf(stderr, "usage: pipeline_bench [--memory | --flood]\n");
        return 2;
    }
    return quay::bench::BenchMain();
}
