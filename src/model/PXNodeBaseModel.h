#pragma once

// The record of one node of a mind map: one row of t1_node. Absent values are
// kept apart from empty ones: a null QString, an empty optional, a null image.

#include "platform/Color.h"
#include "platform/FontRef.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <functional>
#include <memory>
#include <optional>

class PXDatabase;
class PXResultSet;
class PXNodeViewInterface;
class PXMapBaseModel;
class PXMapSqliteModel;
class PXNodeSqliteModel;
class UndoManager;

using PXNodeModelPtr = std::shared_ptr<PXNodeSqliteModel>;
using PXNodeModelList = QList<PXNodeModelPtr>;
using PXMapModelPtr = std::shared_ptr<PXMapSqliteModel>;
using PXMapModelList = QList<PXMapModelPtr>;

// Save types of whole-row saves; they only choose where a missing picture
// file is copied from and name the save in log lines.
enum PXSaveType : quint64 {
    ST_UNKNOWN = 0,
    ST_EDIT = 1,
    ST_IMPORT = 2,
    ST_DELETE = 3,
    ST_RECOVER = 4,
    ST_PASTE = 5,
    ST_DOWNLOAD = 6,
    ST_CREATE = 7,
};
QString saveTypeName(quint64 saveType);

class PXNodeBaseModel : public std::enable_shared_from_this<PXNodeBaseModel>
{
public:
    static constexpr quint64 kSourceTypeNew = std::numeric_limits<quint64>::max();

    // The plain constructor: source type 0, every field at its default.
    PXNodeBaseModel();
    virtual ~PXNodeBaseModel();

    // ---- constructors (fill a fresh record) --------------------------------
    void initWithIdentifier(const QString &identifier);
    void initWithResult(const PXResultSet &rs);
    // The node row's columns in one result set, found by name once for all
    // of its rows (a missing column reads as NULL).
    struct RowColumns
    {
        explicit RowColumns(const PXResultSet &rs);
        int identifier, parentIdentifier, mapIdentifier, hideSubNode, nodeString, formulaString, link, borderType,
            lineType, frontLineCap, frontLinePos, endLineCap, endLinePos, lineThickness, lineColor, relativeLocation,
            textAttributes, fgColors, bgColors, markLines, tables, contentMapIdentifier, subNodeIdentifiers,
            leftNodeIDs, rightNodeIDs, fontText, textColorText, borderColorText, contentColorText, nodeType,
            alignment, contentImageURL, imageSize, customContentWidth;
        // The picture folder, made once for the rows of picture nodes.
        const QString &pictureFolder() const;
        // The last row's map and parent identifiers: rows of one map, and
        // siblings read one after another, share one string.
        mutable QString lastMapIdentifier;
        mutable QString lastParentIdentifier;

    private:
        mutable QString m_pictureFolder;
    };
    void initWithResult(const PXResultSet &rs, const RowColumns &columns);

    // ---- row texts ---------------------------------------------------------
    static const QString &insertOrReplaceSqlString();
    static const QString &columnSqlString();
    // The 39 values of the stored row, in statement order.
    QVariantList rowValues() const;

    // ---- encodings ---------------------------------------------------------
    static QString jsonStringFromColor(const std::optional<Color> &color);
    static std::optional<Color> colorFromJsonString(const QString &text);
    static QString jsonStringFromFont(const std::optional<FontRef> &font);
    static std::optional<FontRef> fontFromJsonString(const QString &text);
    static QString sizeText(const QSizeF &size);
    static QSizeF sizeFromText(const QString &text);
    static QString identifierListText(const std::optional<QStringList> &list);

    // ---- checks ------------------------------------------------------------
    void checkData();
    bool isDefaultFont(const std::optional<FontRef> &font) const;
    virtual bool checkContentIdentifierValidateForIdentifiers(const QVariantList &identifiers) const;

    // ---- links -------------------------------------------------------------
    void setMapModel(const PXMapModelPtr &map);
    // This node's part of setMapModel, its subtree left alone: the map link,
    // and the sub-maps it lists that are among the map's children.
    void linkMapModel(const PXMapModelPtr &map);
    void buildContentMapModel(const PXMapModelPtr &map);
    QStringList searchAllContentMapID() const;
    void copyTo(PXNodeBaseModel *other) const;

    // ---- saving ------------------------------------------------------------
    void saveToDataBase(PXDatabase *db, quint64 saveType);
    void saveSelf(quint64 saveType);
    void saveDataToLocal(quint64 saveType);
    void saveAllContentData(quint64 saveType);
    void saveDataToDelete();
    void addDataWithUndoManager(UndoManager *undoManager);
    void removeDataWithUndoManager(UndoManager *undoManager, bool removeFromDB);
    bool removeSelfFromDB();

    // ---- child lists -------------------------------------------------------
    void addSubNodeModel(const PXNodeModelPtr &child);
    void removeSubModel(const PXNodeModelPtr &child);
    void addLeftSubNodeModel(const PXNodeModelPtr &child);
    void addRightSubNodeModel(const PXNodeModelPtr &child);

    // ---- pictures ----------------------------------------------------------
    // Paths in the home folder's "image" folder (made when missing); a null
    // string when the identifier is not a plain file name.
    static QString imagePathWithIdentifier(const QString &identifier);
    // The "image" folder, made when missing; and the path of an identifier's
    // picture in it, as imagePathWithIdentifier gives it (for walks over
    // many nodes, which find the folder once).
    static QString imageFolder();
    static QString imagePathInFolder(const QString &folder, const QString &identifier);
    // Where an import unpacked the picture of a node with the identifier; a
    // null string when no import is staging pictures. The documents library
    // registers how when it stages.
    using StagedPictureLocator = std::function<QString(const QString &identifier)>;
    static void setStagedPictureLocator(StagedPictureLocator locator);
    static QString stagedPicturePath(const QString &identifier);
    static QString oldImagePathWithIdentifier(const QString &identifier);
    QString imagePath() const { return imagePathWithIdentifier(m_identifier); }
    QString oldImagePath() const { return oldImagePathWithIdentifier(m_identifier); }
    bool attachNSImage(const QImage &image, bool bFactor);
    bool attachModelImage(const PXNodeBaseModel *other, bool bFactor);
    bool attachFileImage(const QString &path, bool bFactor);
    bool attachURLImage(const QString &address, bool bFactor);
    bool loadAttachImage();
    QImage imageRotated(float angle) const;

    // ---- switches ----------------------------------------------------------
    bool hideSubNode() const { return m_hideSubNode; }
    bool shouldUpdateData() const { return m_shouldUpdateData; }
    void setShouldUpdateData(bool on) { m_shouldUpdateData = on; }
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool on) { m_logDebug = on; }
    bool shouldRefreshData() const { return m_shouldRefreshData; }
    void setShouldRefreshData(bool on) { m_shouldRefreshData = on; }

    // ---- extension style fields (plain setters) ---------------------------
    qint32 borderType() const { return m_borderType; }
    void setBorderType(qint32 v) { m_borderType = v; }
    qint32 lineType() const { return m_lineType; }
    void setLineType(qint32 v) { m_lineType = v; }
    qint32 frontLineCap() const { return m_frontLineCap; }
    void setFrontLineCap(qint32 v) { m_frontLineCap = v; }
    qint32 frontLinePos() const { return m_frontLinePos; }
    void setFrontLinePos(qint32 v) { m_frontLinePos = v; }
    qint32 endLineCap() const { return m_endLineCap; }
    void setEndLineCap(qint32 v) { m_endLineCap = v; }
    qint32 endLinePos() const { return m_endLinePos; }
    void setEndLinePos(qint32 v) { m_endLinePos = v; }
    qint32 lineThickness() const { return m_lineThickness; }
    void setLineThickness(qint32 v) { m_lineThickness = v; }
    QString link() const { return m_link; }
    void setLink(const QString &v) { m_link = v; }
    QString lineColor() const { return m_lineColor; }
    void setLineColor(const QString &v) { m_lineColor = v; }
    QString relativeLocation() const { return m_relativeLocation; }
    void setRelativeLocation(const QString &v) { m_relativeLocation = v; }
    QString textAttributes() const { return m_textAttributes; }
    void setTextAttributes(const QString &v) { m_textAttributes = v; }
    QString fgColors() const { return m_fgColors; }
    void setFgColors(const QString &v) { m_fgColors = v; }
    QString bgColors() const { return m_bgColors; }
    void setBgColors(const QString &v) { m_bgColors = v; }
    QString markLines() const { return m_markLines; }
    void setMarkLines(const QString &v) { m_markLines = v; }
    QString tables() const { return m_tables; }
    void setTables(const QString &v) { m_tables = v; }

    // ---- plain fields ------------------------------------------------------
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &v) { m_identifier = v; }
    QString sourceIdentifier() const { return m_sourceIdentifier; }
    void setSourceIdentifier(const QString &v) { m_sourceIdentifier = v; }
    QString contentImageURL() const { return m_contentImageURL; }
    void setContentImageURL(const QString &v) { m_contentImageURL = v; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double v) { m_borderWidth = v; }
    quint64 sourceType() const { return m_sourceType; }
    void setSourceType(quint64 v) { m_sourceType = v; }

    PXMapModelPtr mapModel() const { return m_mapModel.lock(); }
    // Asks the memory ahead of time for the link to the map, which a walk
    // over many records reads (a hint only: nothing changes).
    void prefetchMapLink() const { __builtin_prefetch(&m_mapModel); }
    // Asks the memory ahead of time for the collapsed flag (a hint only).
    void prefetchHideSubNode() const { __builtin_prefetch(&m_hideSubNode); }
    void setMapModelLink(const PXMapModelPtr &map) { m_mapModel = map; }
    PXNodeModelPtr parentNodeModel() const { return m_parentNodeModel.lock(); }
    void setParentNodeModel(const PXNodeModelPtr &parent) { m_parentNodeModel = parent; }
    PXNodeViewInterface *node() const;
    void setNode(PXNodeViewInterface *view);

    const PXNodeModelList &subNodeModels() const { return m_subNodeModels; }
    void setSubNodeModels(const PXNodeModelList &v) { m_subNodeModels = v; }
    const PXNodeModelList &leftNodeModels() const { return m_leftNodeModels; }
    void setLeftNodeModels(const PXNodeModelList &v) { m_leftNodeModels = v; }
    const PXNodeModelList &rightNodeModels() const { return m_rightNodeModels; }
    void setRightNodeModels(const PXNodeModelList &v) { m_rightNodeModels = v; }
    const PXMapModelList &contentMapModels() const { return m_contentMapModels; }
    void setContentMapModels(const PXMapModelList &v) { m_contentMapModels = v; }

    // ---- stored fields; the stored-record subclass writes them through ----
    const std::optional<QStringList> &subNodeIdentifiers() const { return m_subNodeIdentifiers; }
    virtual void setSubNodeIdentifiers(const std::optional<QStringList> &v) { m_subNodeIdentifiers = v; }
    const std::optional<QStringList> &leftNodeIDs() const { return m_leftNodeIDs; }
    virtual void setLeftNodeIDs(const std::optional<QStringList> &v) { m_leftNodeIDs = v; }
    const std::optional<QStringList> &rightNodeIDs() const { return m_rightNodeIDs; }
    virtual void setRightNodeIDs(const std::optional<QStringList> &v) { m_rightNodeIDs = v; }
    const std::optional<QStringList> &contentMapIdentifiers() const { return m_contentMapIdentifiers; }
    virtual void setContentMapIdentifiers(const std::optional<QStringList> &v) { m_contentMapIdentifiers = v; }

    QString parentIdentifier() const { return m_parentIdentifier; }
    virtual void setParentIdentifier(const QString &v) { m_parentIdentifier = v; }
    QString mapIdentifier() const { return m_mapIdentifier; }
    virtual void setMapIdentifier(const QString &v) { m_mapIdentifier = v; }
    QString nodeString() const { return m_nodeString; }
    virtual void setNodeString(const QString &v) { m_nodeString = v; }
    QString formulaString() const { return m_formulaString; }
    virtual void setFormulaString(const QString &v) { m_formulaString = v; }
    quint64 nodeType() const { return m_nodeType; }
    virtual void setNodeType(quint64 v) { m_nodeType = v; }
    virtual void setHideSubNode(bool v) { m_hideSubNode = v; }
    quint64 alignment() const { return m_alignment; }
    virtual void setAlignment(quint64 v) { m_alignment = v; }

    const std::optional<FontRef> &font() const { return m_font; }
    virtual void setFont(const std::optional<FontRef> &v) { m_font = v; }
    const std::optional<Color> &textColor() const { return m_textColor; }
    virtual void setTextColor(const std::optional<Color> &v) { m_textColor = v; }
    const std::optional<Color> &borderColor() const { return m_borderColor; }
    virtual void setBorderColor(const std::optional<Color> &v) { m_borderColor = v; }
    const std::optional<Color> &contentColor() const { return m_contentColor; }
    virtual void setContentColor(const std::optional<Color> &v) { m_contentColor = v; }

    QImage contentImage() const { return m_contentImage; }
    virtual void setContentImage(const QImage &v) { m_contentImage = v; }
    QImage maskImage() const { return m_maskImage; }
    virtual void setMaskImage(const QImage &v) { m_maskImage = v; }
    QSizeF imageSize() const { return m_imageSize; }
    virtual void setImageSize(const QSizeF &v) { m_imageSize = v; }
    // Held by pointer: its setter compares identity, not contents.
    std::shared_ptr<const QVariantMap> customContentWidth() const { return m_customContentWidth; }
    virtual void setCustomContentWidth(std::shared_ptr<const QVariantMap> v) { m_customContentWidth = std::move(v); }

    virtual QString className() const { return QStringLiteral("PXNodeBaseModel"); }

protected:
    PXNodeModelPtr selfPtr();

private:
    void checkDataVisit(QSet<const PXNodeBaseModel *> &path);
    void setMapModelVisit(const PXMapModelPtr &map, QSet<const PXNodeBaseModel *> &path);
    void buildContentMapModelVisit(const PXMapModelPtr &map, QSet<const PXNodeBaseModel *> &path);
    void searchAllContentMapIDVisit(QStringList &out, QSet<const PXNodeBaseModel *> &path) const;
    void saveDataToLocalVisit(quint64 saveType, QSet<const PXNodeBaseModel *> &path);
    void saveAllContentDataVisit(quint64 saveType, QSet<const PXNodeBaseModel *> &path);
    void saveDataToDeleteVisit(QSet<const PXNodeBaseModel *> &path);
    void addDataVisit(UndoManager *undoManager, QSet<const PXNodeBaseModel *> &path);
    void removeDataVisit(UndoManager *undoManager, bool removeFromDB, QSet<const PXNodeBaseModel *> &path);
    void writeRow(PXDatabase *db, const QString &errorFormat);
    bool writePictureBytes(const QByteArray &bytes) const;

    bool m_hideSubNode = false;
    bool m_shouldUpdateData = false;
    bool m_logDebug = false;
    bool m_shouldRefreshData = false;
    qint32 m_borderType = 0;
    qint32 m_lineType = 0;
    qint32 m_frontLineCap = 0;
    qint32 m_frontLinePos = 0;
    qint32 m_endLineCap = 0;
    qint32 m_endLinePos = 0;
    qint32 m_lineThickness = 0;
    QString m_identifier;
    QString m_parentIdentifier;
    QString m_mapIdentifier;
    std::optional<QStringList> m_subNodeIdentifiers;
    std::optional<QStringList> m_contentMapIdentifiers;
    PXMapModelList m_contentMapModels;
    QString m_sourceIdentifier;
    QString m_nodeString;
    QString m_formulaString;
    quint64 m_nodeType = 0;
    std::optional<FontRef> m_font;
    std::optional<Color> m_textColor;
    std::optional<Color> m_borderColor;
    std::optional<Color> m_contentColor;
    QImage m_contentImage;
    QImage m_maskImage;
    std::shared_ptr<const QVariantMap> m_customContentWidth;
    QString m_contentImageURL;
    quint64 m_alignment = 0;
    double m_borderWidth = 0;
    std::weak_ptr<PXMapSqliteModel> m_mapModel;
    std::weak_ptr<PXNodeSqliteModel> m_parentNodeModel;
    PXNodeModelList m_subNodeModels;
    std::optional<QStringList> m_leftNodeIDs;
    std::optional<QStringList> m_rightNodeIDs;
    PXNodeModelList m_leftNodeModels;
    PXNodeModelList m_rightNodeModels;
    QPointer<PXNodeViewInterface> m_node;
    QString m_link;
    QString m_lineColor;
    QString m_relativeLocation;
    QString m_textAttributes;
    QString m_fgColors;
    QString m_bgColors;
    QString m_markLines;
    QString m_tables;
    quint64 m_sourceType = 0;
    QSizeF m_imageSize;
};
