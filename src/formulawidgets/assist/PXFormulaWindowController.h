#pragma once
// The web formula builder: a small floating window meant to host a
// formula-building page that renders a formula and answers with its LaTeX
// and size, from which the window cuts a PNG and posts the result as
// "formulaString". This stack has no embedded web engine, so no page runs
// inside the window: the page opens in the system browser, which cannot
// answer, and a result only arrives through outputImage(). Nothing in the
// application opens the builder.
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class PXFormulaViewController;

class PXFormulaWindowController : public QWidget {
    Q_OBJECT
public:
    explicit PXFormulaWindowController(QWidget* parent = nullptr);
    ~PXFormulaWindowController() override;

    QString latex;
    // On "formulaLatex" (object: the LaTeX): a fresh content controller.
    void showFormulaView(const QVariant& object);
    // Floating, key and in front.
    void show();
    PXFormulaViewController* contentViewController() const { return m_content; }

private:
    QPointer<PXFormulaViewController> m_content;
};

class PXFormulaViewController : public QWidget {
    Q_OBJECT
public:
    // Runs a script in the page; none is installed while no page can run
    // inside the window.
    using ScriptRunner = std::function<void(const QString& script)>;

    explicit PXFormulaViewController(QWidget* parent = nullptr);
    ~PXFormulaViewController() override;

    QString latex;
    const std::optional<QVariantMap>& formulaDictory() const { return m_formulaDictory; }
    void setScriptRunner(ScriptRunner runner) { m_runScript = std::move(runner); }

    // The resource folder of the page for the user's first language.
    static QString pageFolder();
    static QString initLatexScript(const QString& latex);
    static QString createImageScript() { return QStringLiteral("createImage();"); }

    // The page has loaded: hands it the formula once.
    void pageDidFinishLoad();
    // Done: asks the page to render.
    void firmulaFinish();
    void formulaHelp();
    // The page's answer (JSON): stores the result or none, then closes the
    // window.
    void outputImage(const QString& reply);
    // Opens the page in the system browser.
    bool openPageExternally() const;

    QLabel* formulaLabel() const { return m_formulaLabel; }
    QPushButton* helpBtn() const { return m_helpBtn; }
    QPushButton* doneBtn() const { return m_doneBtn; }

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void runScript(const QString& script);

    QLabel* m_formulaLabel = nullptr;
    QPushButton* m_helpBtn = nullptr;
    QPushButton* m_doneBtn = nullptr;
    QPushButton* m_formulaBtn = nullptr;
    std::optional<QVariantMap> m_formulaDictory;
    ScriptRunner m_runScript;
};
