// TTimer: a non-visual component that raises OnTimer every Interval milliseconds
// while Enabled. Its handler is bound by name like a widget's (the OnTimer
// property, connected to the timeout signal). GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

class TTimer : public QObject {
    Q_OBJECT
public:
    // Enabled with an interval of 1000 ms, as the component starts.
    explicit TTimer(QObject* owner = nullptr, const QString& name = QString());

    QString Name() const { return objectName(); }
    bool Enabled() const { return enabled_; }
    // Switching on starts a full interval; switching on when on changes nothing.
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    // A new interval restarts the count; 0 stops the ticks.
    void SetInterval(int milliseconds);

Q_SIGNALS:
    void timeout();

private:
    void update();
    QTimer timer_;
    bool enabled_ = true;
    int interval_ = 1000;
};
