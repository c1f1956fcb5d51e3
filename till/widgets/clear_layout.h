#pragma once

#include <QList>

class QLayout;
class QString;
class QWidget;

// Empties `layout`, nested layouts included. Its widgets are hidden at once and deleted from the
// event loop: one of them may be the sender of the click that led to this redraw.
void clearLayout(QLayout* layout);

// The widgets `layout` holds itself named `objectName`, in order: the rows it shows. Rows that
// were cleared out are not among them, though they stay children until they are deleted.
QList<QWidget*> layoutWidgets(const QLayout* layout, const QString& objectName);
