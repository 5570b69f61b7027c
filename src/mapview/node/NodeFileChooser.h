#pragma once

// The panels of the node commands: the image file a picture node is made
// from, and the file a subtree is exported to. File dialogs by default;
// tests install their own.

#include <QString>

#include <memory>

class QWidget;

class NodeFileChooser
{
public:
    virtual ~NodeFileChooser() = default;

    // One image file of a type the platform reads; empty when cancelled.
    virtual QString chooseImageFile(QWidget *window) = 0;
    // The file to save a document named `name` to, with the extension
    // (without its dot); empty when cancelled.
    virtual QString chooseSaveFile(QWidget *window, const QString &name, const QString &extension) = 0;

    static NodeFileChooser &current();
    // Null restores the file dialogs.
    static void setCurrent(std::shared_ptr<NodeFileChooser> chooser);
};
