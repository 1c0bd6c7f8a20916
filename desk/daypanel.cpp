#include "desk/daypanel.h"

#include "app/logging.h"
#include "data/companydb.h"
#include "data/dbworker.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Room for the eight result kinds a company has, without a scroll bar.
constexpr int kHeight = 200;
constexpr int kRowHeight = 18;

enum FigureRow { rowMade, rowReceived, rowShare, rowTalk, rowMedian, rowReserved, rowCallbacks };
const QStringList kFigureRows{u"걸은 통화"_s,     u"받은 통화"_s,       u"연결 비율"_s,
                              u"통화시간 합계"_s, u"통화시간 중앙값"_s, u"오늘 예약"_s,
                              u"지난 콜백"_s};
const QStringList kColumns{u"오늘"_s, u"이번 주"_s};

// Seconds in words a screen reader reads as they are written.
QString talkText(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return u"%1시간 %2분 %3초"_s.arg(h).arg(m).arg(s);
    if (m > 0)
        return u"%1분 %2초"_s.arg(m).arg(s);
    return u"%1초"_s.arg(s);
}

QString shareText(const DayFigures& f) {
    if (f.calls() == 0)
        return u"-"_s;
    return u"%1% (%2/%3)"_s.arg(qRound(f.answeredShare() * 100)).arg(f.answered).arg(f.calls());
}

QString countText(int n) {
    return u"%1건"_s.arg(n);
}

// A screen reader takes a table's current cell for the focus, the keyboard or not: one
// left behind would be a second focus beside the control the agent types in.
class FigureTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

    // Asks for the width its figures read well at, and gives way below it (scrolling
    // inside itself) where the desk is narrow.
    void setWantedWidth(int width) {
        m_wanted = width;
        setMinimumWidth(width / 5);
        setMaximumWidth(width);
        updateGeometry();
    }
    QSize sizeHint() const override {
        const QSize hint = QTableWidget::sizeHint();
        return m_wanted > 0 ? QSize(m_wanted, hint.height()) : hint;
    }

protected:
    void focusOutEvent(QFocusEvent* event) override {
        QTableWidget::focusOutEvent(event);
        if (event->reason() != Qt::PopupFocusReason)
            selectionModel()->clearCurrentIndex();
    }

private:
    int m_wanted = 0;
};

QTableWidget* table(QWidget* parent, const QString& name, const QString& accessible, int rows,
                    int wantedWidth) {
    auto* t = new FigureTable(rows, int(kColumns.size()), parent);
    t->setWantedWidth(wantedWidth);
    t->setObjectName(name);
    t->setAccessibleName(accessible);
    t->setHorizontalHeaderLabels(kColumns);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setTabKeyNavigation(false);
    t->verticalHeader()->setMinimumSectionSize(kRowHeight);
    t->verticalHeader()->setDefaultSectionSize(kRowHeight);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setFixedHeight(kRowHeight + 2);
    return t;
}

void setCell(QTableWidget* t, int row, int column, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, column, item);
}

} // namespace

DayPanel::DayPanel(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_toggle(new QAction(u"오늘 현황"_s, this)) {
    setObjectName(u"pnDay"_s);
    setAccessibleName(u"오늘 현황"_s);
    setFixedHeight(kHeight);

    m_toggle->setObjectName(u"acDayPanel"_s);
    m_toggle->setCheckable(true);
    m_toggle->setChecked(true);
    m_toggle->setShortcut(QKeySequence(Qt::Key_F9));
    m_toggle->setShortcutContext(Qt::WindowShortcut);
    m_toggle->setToolTip(u"오늘 현황 보이기/숨기기 (F9)"_s);
    connect(m_toggle, &QAction::toggled, this, [this](bool shown) {
        setVisible(shown);
        Q_EMIT shownChanged(shown);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    m_state = new QLabel(u"오늘 현황: 로그인 후에 읽습니다."_s, this);
    m_state->setObjectName(u"lbDayState"_s);
    column->addWidget(m_state);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    column->addLayout(row, 1);

    m_figures =
        table(this, u"tbDayFigures"_s, u"오늘과 이번 주 통화"_s, int(kFigureRows.size()), 300);
    m_figures->setVerticalHeaderLabels(kFigureRows);
    row->addWidget(m_figures);

    m_chart = new QChart;
    m_chart->setMargins(QMargins(2, 2, 2, 2));
    m_chart->setBackgroundRoundness(0);
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(u"chDayResults"_s);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    // The bars say nothing to a screen reader: the table beside them holds their counts.
    m_chartView->setAccessibleName(u"결과별 건수 그래프"_s);
    m_chartView->setAccessibleDescription(u"같은 수치가 '결과별 건수' 표에 있습니다."_s);
    m_chartView->setFocusPolicy(Qt::NoFocus);
    connect(m_chart, &QChart::plotAreaChanged, this, &DayPanel::fitCaptions);
    // The panel never makes the desk wider than a small screen allows.
    m_chartView->setMinimumWidth(50);
    row->addWidget(m_chartView, 1);

    m_results = table(this, u"tbDayResults"_s, u"결과별 건수"_s, 0, 210);
    row->addWidget(m_results);

    m_timer->setInterval(kPeriodMs);
    connect(m_timer, &QTimer::timeout, this, &DayPanel::tick);
}

void DayPanel::setAgent(const QString& ucode) {
    if (ucode != m_ucode) {
        m_ucode = ucode;
        // Another agent's figures never stand under this one's name, not even while read.
        m_stats.reset();
        m_figures->clearContents();
        m_results->setRowCount(0);
        m_chart->removeAllSeries();
        m_state->setText(u"오늘 현황을 읽는 중…"_s);
    }
    if (m_ucode.isEmpty()) {
        m_timer->stop();
        return;
    }
    m_timer->start();
    refresh();
}

void DayPanel::refresh() {
    if (m_ucode.isEmpty())
        return;
    if (m_reading) {
        m_again = true;
        return;
    }
    // Hidden, it is read when it shows again.
    if (!isVisible()) {
        m_sinceRead.invalidate();
        return;
    }
    startReading();
}

void DayPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_ucode.isEmpty() && !m_reading &&
        (!m_sinceRead.isValid() || m_sinceRead.elapsed() >= kPeriodMs))
        startReading();
}

void DayPanel::tick() {
    if (isVisible() && !m_reading)
        startReading();
}

void DayPanel::startReading() {
    if (!m_worker)
        return;
    m_reading = true;
    m_again = false;
    m_sinceRead.start();
    if (!m_stats)
        m_state->setText(u"오늘 현황을 읽는 중…"_s);
    const QString ucode = m_ucode;
    const std::optional<bool> callbackTable = m_callbackTable;
    using Read = std::pair<DayStats, bool>;
    m_worker->run<Read>(
        this,
        [ucode, callbackTable](Database& db) {
            const bool callbacks =
                callbackTable ? *callbackTable : companydb::callbackTableExists(db);
            return Read{readDayStats(db, ucode, callbacks), callbacks};
        },
        [this, ucode](const DbOutcome<Read>& o) {
            // Figures of an agent who has since logged out are not shown for the next one.
            if (ucode != m_ucode) {
                m_reading = false;
                refresh();
                return;
            }
            if (o.ok()) {
                m_callbackTable = o.value->second;
                showStats(o.value->first);
            } else {
                // Nobody asked for these figures: the panel says it, no box interrupts.
                qCWarning(lcDesk) << "day figures not read, error" << o.error->code();
                m_state->setText(u"오늘 현황을 읽지 못했습니다: "_s + o.error->cause());
            }
            readingFinished(o.ok());
        });
}

void DayPanel::readingFinished(bool ok) {
    m_reading = false;
    Q_EMIT readingDone(ok);
    if (std::exchange(m_again, false))
        refresh();
}

void DayPanel::showStats(const DayStats& stats) {
    m_stats = stats;
    m_state->setText(u"오늘 현황: %1 %2 기준, 이번 주는 %3(월)부터"_s.arg(
        stats.day.toString(u"yyyy-MM-dd"_s), QTime::currentTime().toString(u"HH:mm"_s),
        stats.weekStart.toString(u"MM-dd"_s)));

    const DayFigures* columns[] = {&stats.today, &stats.week};
    for (int c = 0; c < 2; ++c) {
        const DayFigures& f = *columns[c];
        setCell(m_figures, rowMade, c, countText(f.made));
        setCell(m_figures, rowReceived, c, countText(f.received));
        setCell(m_figures, rowShare, c, shareText(f));
        setCell(m_figures, rowTalk, c, talkText(f.talkSeconds));
        setCell(m_figures, rowMedian, c,
                f.answered > 0 ? talkText(qRound64(f.medianTalkSeconds)) : u"-"_s);
    }
    // Both count from today: the week has nothing of its own to add.
    setCell(m_figures, rowReserved, 0, countText(stats.reservationsToday));
    setCell(m_figures, rowReserved, 1, QString());
    setCell(m_figures, rowCallbacks, 0,
            stats.overdueCallbacks ? countText(*stats.overdueCallbacks) : u"-"_s);
    setCell(m_figures, rowCallbacks, 1, QString());

    // The week holds every kind today has, and the kinds no row names.
    const QList<ResultCount>& kinds = stats.week.results;
    auto todayCount = [&](int id) {
        for (const ResultCount& r : stats.today.results) {
            if (r.id == id)
                return r.count;
        }
        return 0;
    };
    m_results->setRowCount(int(kinds.size()));
    QStringList captions;
    auto* today = new QBarSet(kColumns[0]);
    auto* week = new QBarSet(kColumns[1]);
    int most = 0;
    for (int r = 0; r < kinds.size(); ++r) {
        const int t = todayCount(kinds[r].id);
        captions << kinds[r].caption;
        m_results->setVerticalHeaderItem(r, new QTableWidgetItem(kinds[r].caption));
        setCell(m_results, r, 0, countText(t));
        setCell(m_results, r, 1, countText(kinds[r].count));
        *today << t;
        *week << kinds[r].count;
        most = std::max(most, kinds[r].count);
    }

    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    auto* series = new QBarSeries;
    series->append(today);
    series->append(week);
    m_chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(captions);
    // Qt cuts a caption short well before it meets its neighbour's.
    x->setTruncateLabels(false);
    m_chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    fitCaptions(m_chart->plotArea());
    auto* y = new QValueAxis;
    y->setRange(0, std::max(most, 1));
    y->setLabelFormat(u"%d"_s);
    y->setTickCount(std::min(std::max(most, 1), 4) + 1);
    m_chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

void DayPanel::fitCaptions(const QRectF& plot) {
    const auto axes = m_chart->axes(Qt::Horizontal);
    auto* x = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    if (!x || x->count() == 0)
        return;
    // Captions written over each other say nothing; on a narrow desk the bars stand alone
    // and the table beside them names each.
    const QFontMetrics metrics(x->labelsFont());
    const qreal slot = plot.width() / x->count();
    bool fit = true;
    for (const QString& caption : x->categories())
        fit = fit && metrics.horizontalAdvance(caption) + 4 <= slot;
    if (x->labelsVisible() != fit)
        x->setLabelsVisible(fit);
}
