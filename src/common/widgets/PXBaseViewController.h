#pragma once

// Base of the window controllers' views: a widget that reports its screen
// name (when it has one) to analytics each time it is shown.

#include <QString>
#include <QWidget>

class PXBaseViewController : public QWidget {
    Q_OBJECT
public:
    explicit PXBaseViewController(QWidget* parent = nullptr);

    QString screenName() const { return m_screenName; }
    void setScreenName(const QString& name) { m_screenName = name; }

protected:
    void showEvent(QShowEvent* event) override;
    // Called after the view became visible.
    virtual void viewDidAppear();

private:
    QString m_screenName;
};
