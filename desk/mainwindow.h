#pragma once

#include "data/database.h"

#include <QMainWindow>

// The agent's desk. Owns the company database connection and everything the desk shows.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // Opens the company database and checks for the optional callback table; a failure
    // is one box and the window goes on working.
    void StartMySQL();
    // Re-reads every work list, in their fixed order.
    void QueryAll();

    Database C1;
    bool S1_CallbackEnabled = true;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    bool m_shown = false;
};
