// Reading the simulated camera list with its fault options, and the timeline that
// applies a camera's faults at their times.
#include "platform/dshow/devices/sim/fault_script.h"

#include "platform/dshow/devices/sim/sim_log.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace devices {

namespace {

// Parses a comma-separated camera list into entries with timed faults, and plays one camera's
// faults back on a thread. The parser drops bad options with a warning and sorts each entry's
// faults by time, the order in which FaultTimeline walks its steps. The timeline starts at begin,
// calls apply on its own thread and ends in the destructor; mutex_ guards the ending flag and the
// thread's start.
constexpr std::pair<const char*, FaultAction> kActionNames[] = {
    {"unplug", FaultAction::Unplug}, {"replug", FaultAction::Replug}, {"stall", FaultAction::Stall},
    {"resume", FaultAction::Resume}, {"abort", FaultAction::Abort},
};

std::optional<FaultAction> actionNamed(const QString& name) {
    for (const auto& [text, action] : kActionNames)
        if (name == QLatin1String(text))
            return action;
    return std::nullopt;
}

const char* nameOf(FaultAction action) {
    for (const auto& [text, a] : kActionNames)
        if (a == action)
            return text;
    return "?";
}

// "5s", "1.5s", "250ms", "5": a time from zero up to a day.
std::optional<std::chrono::milliseconds> parseTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*(ms|s)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const double value = m.captured(1).toDouble();
    // A missing unit means seconds: "1.5s" gives 1500 ms, "5" gives 5000 and "250ms" gives 250.
    const double ms = m.captured(2) == QLatin1String("ms") ? value : value * 1000.0;
    // Tested before llround, which has no defined result for a value out of its range.
    if (!std::isfinite(ms) || ms > 24.0 * 3600 * 1000)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(ms));
}

void addOption(SimulatedEntry& entry, const QString& option) {
    // Without '=' the index is -1 and left() returns the whole text; the eq < 0 test below rejects
    // that case.
    const qsizetype eq = option.indexOf(QLatin1Char('='));
    const auto action = actionNamed(option.left(eq).trimmed());
    const auto at = parseTime(option.mid(eq + 1).trimmed());
    if (eq < 0 || !action || !at) {
        qCWarning(lcSim) << "simulated camera" << entry.preset << ": option" << option
                         << "ignored (expected unplug, replug, stall, resume or abort = a time "
                            "such as 5s or 250ms)";
        return;
    }
    entry.faults.push_back(FaultStep{*action, *at});
    if (!entry.options.isEmpty())
        entry.options += QLatin1Char(',');
    entry.options += option;
}

} // namespace

std::vector<SimulatedEntry> parseSimulatedCameras(const QString& text) {
    std::vector<SimulatedEntry> entries;
    bool takesOptions = false; // the entry before named options with ':'
    for (const QString& raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed().toLower();
        if (item.isEmpty())
            continue;
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        // Commas separate both cameras and options, so an item with '=' but no ':' belongs to the
        // entry before. "a:unplug=5s,replug=8s,b" gives a two faults and b none.
        if (colon < 0 && item.contains(QLatin1Char('='))) {
            // takesOptions is set only along with a new entry, so back() has an element here.
            if (takesOptions)
                addOption(entries.back(), item);
            else
                qCWarning(lcSim) << "simulated camera option" << item
                                 << "ignored: no preset with ':' before it";
            continue;
        }
        SimulatedEntry entry;
        entry.preset = item.left(colon).trimmed();
        // A bare "a:" counts too: it has no option yet but accepts those that follow.
        takesOptions = colon >= 0;
        entries.push_back(std::move(entry));
        if (takesOptions && !item.mid(colon + 1).trimmed().isEmpty())
            addOption(entries.back(), item.mid(colon + 1).trimmed());
    }
    // Options may be written in any order; those with equal times keep their written order.
    for (SimulatedEntry& entry : entries)
        std::stable_sort(entry.faults.begin(), entry.faults.end(),
                         [](const FaultStep& a, const FaultStep& b) { return a.at < b.at; });
    return entries;
}

FaultTimeline::FaultTimeline(std::vector<FaultStep> steps, std::function<void(FaultAction)> apply)
    : steps_(std::move(steps)), apply_(std::move(apply)) {}

FaultTimeline::~FaultTimeline() {
    {
        // Set under the lock, so the thread cannot miss the wake-up between testing ending_ and
        // going to sleep.
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    // Waits for a running apply_ to finish, so apply_ must not destroy the timeline or wait for
    // the thread that does.
    if (thread_.joinable())
        thread_.join();
}

void FaultTimeline::begin() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || ending_)
        return;
    // The origin is taken here, not when the thread first runs, so a slow thread start does not
    // shift the steps. A second begin changes nothing.
    thread_ = std::thread([this, origin = std::chrono::steady_clock::now()] { run(origin); });
}

void FaultTimeline::run(std::chrono::steady_clock::time_point origin) {
    std::unique_lock lock(mutex_);
    for (const FaultStep& step : steps_) {
        // Waits for a time counted from the origin, so delays do not add up: with steps at 5 s and
        // 8 s, an apply_ lasting 1 s leaves the second at 8 s. An overdue step runs at once,
        // unless the timeline is ending.
        if (wake_.wait_until(lock, origin + step.at, [this] { return ending_; }))
            return;
        // Unlocked during the call, so the destructor can set ending_ meanwhile; the next wait
        // then sees it and skips the remaining steps.
        lock.unlock();
        // The end-to-end scripts wait for these lines (QT_LOGGING_RULES="capture.sim.info=true").
        qCInfo(lcSim).nospace() << "simulated fault: " << nameOf(step.action) << " at "
                                << step.at.count() << " ms";
        apply_(step.action);
        lock.lock();
    }
    wake_.wait(lock, [this] { return ending_; });
}

} // namespace devices
