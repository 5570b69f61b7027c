#pragma once
// The all-symbols picker: a fixed 490 x 550 window that shows every symbol
// of the fixed series as an image tile in four sections (common templates,
// common symbols, Greek letters, functions). Tiles already in the group
// carry a check mark; a press toggles a tile in or out of the list, newly
// chosen names going to its end. OK closes the window and posts
// "addedItems" with the list; closing the window otherwise drops the choice.
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QScrollArea;
class PXLatexCellView;
class PXLatexItem;

// Calls of a tile (both optional).
class PXLatexItemDeletage {
public:
    virtual ~PXLatexItemDeletage() = default;
    virtual void addLatexWithSlectName(PXLatexItem*, const QString&) {}
    virtual void deleteLatexWithDelectName(PXLatexItem*, const QString&) {}
};

// Calls of a section (both optional).
class PXLatexCellViewDeletage {
public:
    virtual ~PXLatexCellViewDeletage() = default;
    virtual void addLatexWithSlectLatex(PXLatexCellView*, const QString&) {}
    virtual void deleteLatexWithDelectLatex(PXLatexCellView*, const QString&) {}
};

// One symbol tile, 52 x 32: the image fills it; the check mark (12 x 12)
// sits in its bottom-right corner while the symbol is in the list.
class PXLatexItem : public QWidget {
    Q_OBJECT
public:
    PXLatexItem(const QString& imageName, QWidget* parent = nullptr);
    const QString& imageName() const { return m_imageName; }
    bool isSelect() const { return m_isSelect; }
    void setIsSelect(bool select);
    QWidget* selectImageView() const { return m_selectImageView; }
    void setDelegate(PXLatexItemDeletage* delegate) { m_delegate = delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_imageName;
    bool m_isSelect = false;
    QWidget* m_selectImageView = nullptr;
    PXLatexItemDeletage* m_delegate = nullptr;
};

// One section: its title and one tile per image name, eight a row (y down).
class PXLatexCellView : public QWidget, public PXLatexItemDeletage {
    Q_OBJECT
public:
    PXLatexCellView(const QRect& frame, QWidget* parent = nullptr);
    QStringList latexImageArr;
    QString labelText;
    void setDelegate(PXLatexCellViewDeletage* delegate) { m_delegate = delegate; }
    void creatLatexCell();
    // Marks exactly the tiles whose names the list holds.
    void reloadData(const QStringList& names);
    const QList<PXLatexItem*>& items() const { return m_items; }
    QLabel* label() const { return m_label; }

    void addLatexWithSlectName(PXLatexItem* item, const QString& name) override;
    void deleteLatexWithDelectName(PXLatexItem* item, const QString& name) override;

private:
    PXLatexCellViewDeletage* m_delegate = nullptr;
    QLabel* m_label = nullptr;
    QList<PXLatexItem*> m_items;
};

class PXAllLatexWindowController : public QWidget, public PXLatexCellViewDeletage {
    Q_OBJECT
public:
    explicit PXAllLatexWindowController(QWidget* parent = nullptr);
    ~PXAllLatexWindowController() override;

    // The four series of the fixed set, in order.
    static QStringList seriesNames(const QString& prefix, int count);

    // Takes the group's list (element 0 is the palette's add tile) and marks
    // the tiles from it.
    void getFileLatexItems(const QStringList& items);
    // OK: closes the window and posts "addedItems" with the list.
    void doneChooseLatex();
    const QStringList& addedItems() const { return m_addedItems; }

    void addLatexWithSlectLatex(PXLatexCellView* view, const QString& name) override;
    void deleteLatexWithDelectLatex(PXLatexCellView* view, const QString& name) override;
    void dumpLatexItems() const;

    bool logDebug = false;
    PXLatexCellView* templateView() const { return m_sections[0]; }
    PXLatexCellView* symbolViewView() const { return m_sections[1]; }
    PXLatexCellView* greekAlphabenView() const { return m_sections[2]; }
    PXLatexCellView* functionView() const { return m_sections[3]; }
    QScrollArea* latexScrollView() const { return m_scroll; }
    QLabel* allLtexLabel() const { return m_heading; }
    QPushButton* btnOK() const { return m_ok; }

private:
    QStringList m_addedItems;
    std::array<PXLatexCellView*, 4> m_sections{};
    QScrollArea* m_scroll = nullptr;
    QLabel* m_heading = nullptr;
    QPushButton* m_ok = nullptr;
};
