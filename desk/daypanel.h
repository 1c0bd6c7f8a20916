#pragma once

#include "data/daystats.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <optional>

class DbWorker;
class QAction;
class QLabel;
class QTableWidget;
class QTimer;

class QBarSeries;
class QChart;
class QChartView;

// The agent's day at a glance, a strip above the work lists: the calls of today and this
// week in a table, the results by kind as a bar chart with the same counts in a table
// beside it (what a screen reader reads of the chart), the reservations due today and the
// callbacks left over. Read on the database worker after every result and at most once a
// minute otherwise, while it shows; the window goes on while it reads.
class DayPanel : public QWidget {
    Q_OBJECT
public:
    // Between two readings that nothing asked for.
    static constexpr int kPeriodMs = 60 * 1000;

    explicit DayPanel(QWidget* parent = nullptr);

    void setWorker(DbWorker* worker) { m_worker = worker; }
    // The agent the figures are for; reads them at once. Empty: nothing is read.
    void setAgent(const QString& ucode);
    // A result was stored, or the server says the call history changed: read again now, or
    // as soon as the reading under way has come back.
    void refresh();

    // Shows or hides the panel, as its action does.
    QAction* toggleAction() const { return m_toggle; }

    // Puts the figures on the panel; what a reading's outcome does.
    void showStats(const DayStats& stats);
    const std::optional<DayStats>& stats() const { return m_stats; }
    bool isReading() const { return m_reading; }

Q_SIGNALS:
    // A reading came back, with figures or without.
    void readingDone(bool ok);
    // The agent showed or hid the panel.
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startReading();
    void readingFinished(bool ok);
    void tick();
    void fitCaptions(const QRectF& plot);

    QPointer<DbWorker> m_worker;
    QString m_ucode;
    std::optional<bool> m_callbackTable;
    std::optional<DayStats> m_stats;
    bool m_reading = false;
    bool m_again = false;
    // Since the last reading began; invalid before the first.
    QElapsedTimer m_sinceRead;
    QTimer* m_timer;
    QAction* m_toggle;
    QLabel* m_state;
    QTableWidget* m_figures;
    QTableWidget* m_results;
    QChartView* m_chartView;
    QChart* m_chart;
};
