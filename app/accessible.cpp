#include "app/accessible.h"

#include <QLabel>

void showValue(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleDescription(text);
}
