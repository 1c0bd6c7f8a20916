#pragma once

#include "work/resultrecorder.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The details a result press asks for on a promising customer: when to call again and
// why. Created once and reused; the memo keeps what the agent typed the time before, so a
// series of similar reservations needs the text only once. Closing by the close box or
// Escape ends it like OK does for the caller, which stores the result either way.
class TfmAddReserved : public QDialog {
    Q_OBJECT
public:
    // mainWindow is the desk: the dialog belongs to it and appears over its middle.
    explicit TfmAddReserved(QWidget* mainWindow = nullptr);

    QLabel* Label2 = nullptr;
    QDateTimeEdit* dpDateTime = nullptr;
    QPlainTextEdit* mmRNote = nullptr;
    QWidget* pnMenu = nullptr;
    QPushButton* bnOK = nullptr;

    static constexpr int kClientWidth = 524;
    static constexpr int kClientHeight = 179;

    QDateTime dateTime() const;
    // What the next opening shows instead of tomorrow at 14:00 (once).
    void propose(const QDateTime& when) { m_proposed = when; }
    // The memo with CR LF line breaks, as stored.
    QString note() const;
    // text with CR LF (or LF) line breaks.
    void setNote(const QString& text);

public Q_SLOTS:
    void bnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void FormResize();

    QPointer<QWidget> m_mainWindow;
    QDateTime m_proposed;
};

// The details a result press asks for on a reservation: why the customer looks promising.
// Same window as the reservation dialog without its date row.
class TfmAddPromising : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddPromising(QWidget* mainWindow = nullptr);

    QPlainTextEdit* mmPNote = nullptr;
    QWidget* pnMenu = nullptr;
    QPushButton* bnOK = nullptr;

    static constexpr int kClientWidth = TfmAddReserved::kClientWidth;
    static constexpr int kClientHeight = TfmAddReserved::kClientHeight;

    // The memo with CR LF line breaks, as stored.
    QString note() const;
    void setNote(const QString& text);

public Q_SLOTS:
    void bnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void FormResize();

    QPointer<QWidget> m_mainWindow;
};

// The result press's questions, asked with the desk's boxes and the two dialogs above.
class DialogQuestions : public ResultQuestions {
public:
    explicit DialogQuestions(QWidget* parent)
        : m_parent(parent) {}
    void attach(TfmAddPromising* promising, TfmAddReserved* reserved) {
        m_promising = promising;
        m_reserved = reserved;
    }
    bool confirmRegistration(const QString& number) override;
    void askReservation(ReservationAnswer& answer) override;
    void askProspect(QString& memo) override;

private:
    QWidget* m_parent;
    QPointer<TfmAddPromising> m_promising;
    QPointer<TfmAddReserved> m_reserved;
};
