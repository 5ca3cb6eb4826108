// Shared set-up of the capture control tests: the media classes registered, an
// apartment, a message-box recorder, scripted devices removed after each test,
// the camera configuration of the program, and looking into a graph.
#pragma once

#include "vcap/VCapMedia.h"

#include "platform/dshow/devices/sim/scripted.h"
#include "platform/win/msgbox.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace vcaptest {

// The configuration the program applies at start-up: 640 x 480 RGB24 preview with
// frame grabbing, nothing else.
std::unique_ptr<TGraphConfig> cameraConfig(const QString& videoDevice);

// The camera's wanted mode: RGB24, 640 x 480, 24 bits, 10 frames/s (not applied).
TVCapMode cameraMode();

struct FilterEntry {
    QString name;
    CLSID clsid;
};
// Every filter of the graph with its name and class, in the graph's order.
std::vector<FilterEntry> filters(IGraphBuilder* graph);
// The names alone, sorted.
QStringList filterNames(IGraphBuilder* graph);
// The name of the filter whose output feeds the named filter's first input pin
// (empty when it has none or is unconnected).
QString upstreamOf(IGraphBuilder* graph, const QString& filterName);

// Counts calls of a notify event. The handler shares the count, so a control that
// outlives the counter (destroyed in TearDown, firing OnStopPreview) stays safe.
struct EventCounter {
    std::shared_ptr<int> hits = std::make_shared<int>(0);
    int& count = *hits;
    TNotifyEvent handler() {
        return [h = hits](QObject*) { ++*h; };
    }
};

class VCapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The texts of the boxes shown so far.
    QStringList boxTexts() const;
    // Every box so far has the capture control's caption and the error icon.
    void expectCaptureBoxes() const;

    MessageBoxRecorder boxes;
    std::unique_ptr<TVideoCapture> vc;
};

} // namespace vcaptest
