#pragma once
// Split button: a 40-point main part and a 16-point arrow part, each with its
// own action.

#include <QIcon>
#include <QMetaObject>
#include <QWidget>
#include <functional>

class QPushButton;

class PXPopBtn : public QWidget {
    Q_OBJECT
public:
    explicit PXPopBtn(QWidget* parent = nullptr);

    void layoutSubViews();
    void addPopBtnAction(std::function<void()> action);
    void addContentBtnAction(std::function<void()> action);
    void setContentImage(const QIcon& image, const QIcon& popImage);

    QPushButton* contentBtn() const { return m_contentBtn; }
    QPushButton* popBtn() const { return m_popBtn; }

private:
    QPushButton* m_contentBtn = nullptr;
    QPushButton* m_popBtn = nullptr;
    QMetaObject::Connection m_contentAction;
    QMetaObject::Connection m_popAction;
};
