#pragma once

// The splash shown while the launch loads its services: a borderless,
// always-on-top window with one picture ("loading_cn" for a Simplified
// Chinese first language, else "splash") on a clear background.

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>


class PXSplashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PXSplashWindow(const QRect &contentRect);
};

class PXSplashScreenController : public QObject
{
    Q_OBJECT
public:
    // The user's preferred languages, first one first.
    explicit PXSplashScreenController(const QStringList &preferredLanguages, QObject *parent = nullptr);
    ~PXSplashScreenController() override;

    static QString windowNibName() { return QStringLiteral("PXSplashScreenController"); }
    // The picture for a list of preferred languages.
    static QString imageNameForLanguages(const QStringList &preferredLanguages);
    // The system's preferred languages as identifiers such as "zh-Hans-CN".
    static QStringList systemPreferredLanguages();

    PXSplashWindow *window() const { return m_window; }
    QWidget *contentView() const { return m_contentView; }
    QLabel *iamgeView() const { return m_iamgeView; }
    QString imageName() const { return m_imageName; }

    void showWindow();
    void close();

private:
    void windowDidLoad(const QStringList &preferredLanguages);

    QPointer<PXSplashWindow> m_window;
    QPointer<QWidget> m_contentView;
    QPointer<QLabel> m_iamgeView;
    QString m_imageName;
};
