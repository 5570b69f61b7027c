/*
 * Loads skin lists from bundled property lists and picks the one for a layout type. initData fills
 * the three lists through loadSkinList, which checks the file and hands its array to
 * getSkinModelForSkinArr for conversion. The lists are empty until initData has run.
 */
#include "common/PXSkinManager.h"

#include "common/PXColorUtil.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QVariantMap>

namespace {

OptionalColor colorFor(const QVariantMap &skin, const char *key)
{
    // The type test comes first because toString() would also turn a number into text, and that
    // would then be parsed as a colour.
    const QVariant v = skin.value(QLatin1String(key));
    // A missing key, or one that holds no text, parses as the empty text.
    const QString text = v.typeId() == QMetaType::QString ? v.toString() : QString();
    return PXSkinManager::colorWithHexString(text);
}

QImage imageNamed(const QString &name, QString *foundName)
{
    // foundName is written only when an image was loaded, so a skin whose picture is missing keeps
    // an empty backImageName.
    const QImage image = Bundle::image(name);
    if (!image.isNull())
        *foundName = name;
    return image;
}

} // namespace

PXSkinManager *PXSkinManager::shareManager()
{
    static PXSkinManager *manager = new PXSkinManager;
    return manager;
}

Color PXSkinManager::colorWithHexString(const QString &text)
{
    return PXColorUtil::colorWithHexString(text, PXColorUtil::HexForm::AlphaFirst);
}

QList<PXSkinModel> PXSkinManager::getSkinModelForSkinArr(const QVariantList &skins)
{
    QList<PXSkinModel> out;
    out.reserve(skins.size());
    for (const QVariant &entry : skins) {
        // An entry that is not a dictionary converts to an empty map and still yields a skin, so
        // the result has one element for each input element and indexes keep matching the file.
        const QVariantMap skin = entry.toMap();
        PXSkinModel m;
        m.backColor = colorFor(skin, "back_color");
        m.rootNodeBackColor = colorFor(skin, "root_node_back");
        m.rootNodeBorderColor = colorFor(skin, "root_node_border");
        m.rootNodeTextColor = colorFor(skin, "root_node_text");
        m.mainNodeBackColor = colorFor(skin, "main_node_back");
        m.mainNodeBorderColor = colorFor(skin, "main_node_border");
        m.mainNodeTextColor = colorFor(skin, "main_node_text");
        m.normalNodeBackColor = colorFor(skin, "normal_node_back");
        m.normalNodeBorderColor = colorFor(skin, "normal_node_border");
        m.normalNodeTextColor = colorFor(skin, "normal_node_text");
        m.lineColor = colorFor(skin, "line_color");
        const QVariant image = skin.value(QStringLiteral("back_image"));
        if (image.typeId() == QMetaType::QString)
            m.backImage = imageNamed(image.toString(), &m.backImageName);
        out.append(m);
    }
    return out;
}

QList<PXSkinModel> PXSkinManager::loadSkinList(const QString &resourceName)
{
    const QString path = Bundle::pathForResource(resourceName, QStringLiteral("plist"));
    if (path.isEmpty())
        return {};
    bool ok = false;
    const QVariant list = PropertyList::readFile(path, &ok);
    // A readable file whose root is something else, such as a dictionary, counts as no skins.
    if (!ok || list.typeId() != QMetaType::QVariantList)
        return {};
    return getSkinModelForSkinArr(list.toList());
}

void PXSkinManager::initData()
{
    // Each list is replaced as a whole. References to the lists themselves remain valid and show
    // the new skins, but references to single skins must not be kept across this call.
    m_skinModels = loadSkinList(QStringLiteral("1_4_New_VerticalSkin"));
    m_classicalSkinModels = loadSkinList(QStringLiteral("1_4_New_ClassicalSkin"));
    m_deprecatedSkinModels = loadSkinList(QStringLiteral("Skin"));
}

const QList<PXSkinModel> &PXSkinManager::skinModelsForLayoutType(int layoutType) const
{
    // Only 2 selects the classical list; every other value, including unknown ones, falls back to
    // m_skinModels.
    return layoutType == 2 ? m_classicalSkinModels : m_skinModels;
}
