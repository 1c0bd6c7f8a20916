#pragma once

#include "desk/callpanel.h"
#include "desk/customerpanel.h"
#include "desk/mainwindow.h"
#include "desk/messagepanel.h"
#include "desk/worklistgrid.h"
#include "desk/worklistmodel.h"
#include "desk/worklisttabs.h"
#include "files/filelink.h"
#include "link/messagingchannel.h"
#include "link/phonelink.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QString>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>

// A control of a window by its object name, searched under root (a panel, or the window
// itself). Controls are private to the window's classes: tests reach them the way a
// screen reader would, by name. A missing name ends the run with the name, since every
// later step of the test would act on nothing.
template <typename T> T* find(const QObject* root, const QString& name) {
    T* w = root ? root->findChild<T*>(name) : nullptr;
    if (!w) {
        std::fprintf(stderr, "no %s named %s\n", T::staticMetaObject.className(), qPrintable(name));
        std::abort();
    }
    return w;
}
