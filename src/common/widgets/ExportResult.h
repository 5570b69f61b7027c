#pragma once
// What the user is told when a map document was written or not: a short
// success toast naming the file, or an alert over the window saying the
// export failed and why (the words the writer gave).
#include <QString>

class Alert;
class QWidget;

namespace ExportResult {
// Shows the result of writing `path`; returns the alert of a failure (the
// toast of a success is not returned).
Alert *show(QWidget *window, const QString &path, bool written, const QString &reason);
} // namespace ExportResult
