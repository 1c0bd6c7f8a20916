/*
 * Defines the logging categories with info as their lowest enabled level, so debug lines need a
 * logging rule to appear.
 */
#include "app/logging.h"

Q_LOGGING_CATEGORY(lcApp, "orb.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcData, "orb.data", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesk, "orb.desk", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLink, "orb.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFiles, "orb.files", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindows, "orb.windows", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWork, "orb.work", QtInfoMsg)
