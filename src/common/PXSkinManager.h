#pragma once
// The skin lists of the application resources: "1_4_New_VerticalSkin.plist"
// (vertical and horizontal maps), "1_4_New_ClassicalSkin.plist" (classical
// two-sided maps) and "Skin.plist" (the previous generation). Each file is
// an array of dictionaries with the keys "back_color", "root_node_back",
// "root_node_border", "root_node_text", "main_node_back",
// "main_node_border", "main_node_text", "normal_node_back",
// "normal_node_border", "normal_node_text", "back_image" and "line_color".
// Colours are hex RRGGBB or AARRGGBB (alpha first).
#include "common/PXSkinModel.h"

#include <QList>
#include <QString>
#include <QVariantList>

class PXSkinManager
{
public:
    static PXSkinManager *shareManager();

    // (Re)loads the three lists from the resources, replacing the old ones.
    void initData();

    // One skin per dictionary, in order. A missing colour key reads as
    // transparent black; "back_image" names an image resource.
    static QList<PXSkinModel> getSkinModelForSkinArr(const QVariantList &skins);
    // The list in a resource property list; empty when the file is missing
    // or not an array.
    static QList<PXSkinModel> loadSkinList(const QString &resourceName);

    Color colorWithHexStr(const QString &text) const { return colorWithHexString(text); }
    // Skin hex text: RRGGBB, or AARRGGBB with alpha first.
    static Color colorWithHexString(const QString &text);

    const QList<PXSkinModel> &skinModels() const { return m_skinModels; }
    const QList<PXSkinModel> &classicalSkinModels() const { return m_classicalSkinModels; }
    const QList<PXSkinModel> &deprecatedSkinModels() const { return m_deprecatedSkinModels; }
    // The list serving a layout type: classical for 2, else vertical.
    const QList<PXSkinModel> &skinModelsForLayoutType(int layoutType) const;

private:
    PXSkinManager() = default;

    QList<PXSkinModel> m_skinModels;
    QList<PXSkinModel> m_classicalSkinModels;
    QList<PXSkinModel> m_deprecatedSkinModels;
};
