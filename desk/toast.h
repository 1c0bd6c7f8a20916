#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// A short-lived notice over the desk that confirms an action. It closes by itself after
// ShowingTime ticks of Timer1 unless the agent holds it open with "보기".
class TfmToast : public QWidget {
    Q_OBJECT
public:
    // The notice appears centred over mainWindow, which also owns it.
    explicit TfmToast(QWidget* mainWindow = nullptr);
    // The window to centre over from the next appearance on; not owned.
    void setMainWindow(QWidget* mainWindow);

    QLabel* lbTitle;
    QWidget* pnMenu;
    QPushButton* bnOK;
    QTimer* Timer1;
    // Ticks after which the notice closes by itself; 0 keeps it until the agent closes it.
    int ShowingTime = 0;

    static constexpr int kClientWidth = 384;
    static constexpr int kClientHeight = 95;

    // Ticks of Timer1 since the notice last appeared.
    int tickCount() const { return m_ticks; }

    // Sets the text and the time and shows the notice. While it already shows, the count
    // and a hold go on as they were.
    void ShowTitle(const QString& Title, int ShowTime);

public Q_SLOTS:
    void Timer1Timer();
    void bnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void setOKCaption(const QString& caption);

    QPointer<QWidget> m_mainWindow;
    int m_ticks = 0;
};
