#pragma once
// Where the application's old iCloud records are read from: an account
// status and paged queries of one record type. The production backend on
// this platform has no iCloud account (status 3) and every query fails.
// Predicates are values: identifiers are bound, never formatted into query
// text.
#include "platform/Color.h"
#include "platform/FontRef.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

// A file the record holds (a readable path, or one that cannot be read).
struct CloudAsset
{
    QString filePath;
};

// Text, integer, boolean, bytes, asset, or a colour or font delivered decoded.
using CloudRecordValue = std::variant<QString, qint64, bool, QByteArray, CloudAsset, Color, FontRef>;

struct CloudRecord
{
    QString recordType;
    QHash<QString, CloudRecordValue> fields;

    bool has(const QString &key) const { return fields.contains(key); }
    // Text of a text value; none for a missing key or another kind.
    std::optional<QString> text(const QString &key) const;
    // A number (integer or boolean) as an integer; none otherwise.
    std::optional<qint64> integer(const QString &key) const;
    const CloudRecordValue *value(const QString &key) const;
};

struct CloudPredicate
{
    enum class Kind { AlwaysTrue, Equals, In };
    Kind kind = Kind::AlwaysTrue;
    QString field;
    QStringList values; // one value for Equals

    static CloudPredicate alwaysTrue() { return {}; }
    static CloudPredicate equals(const QString &field, const QString &value) { return {Kind::Equals, field, {value}}; }
    static CloudPredicate in(const QString &field, const QStringList &values) { return {Kind::In, field, values}; }
    bool matches(const CloudRecord &record) const;
};

struct CloudError
{
    QString domain;
    int code = 0;
    QString description;
};

class CloudRecordSource
{
public:
    // Account status: 0 undetermined, 1 available, 2 restricted, 3 no account.
    using AccountHandler = std::function<void(int status, const std::optional<CloudError> &error)>;
    // One page: its records and the cursor of the next one, or an error.
    using PageHandler = std::function<void(const QList<CloudRecord> &records, const std::optional<QByteArray> &next,
                                           const std::optional<CloudError> &error)>;

    virtual ~CloudRecordSource() = default;
    // Whether iCloud exists on this system at all (an account may still be
    // missing); the answer to give the user when it does not differs from
    // "sign in first".
    virtual bool isAvailableOnThisSystem() const { return true; }
    virtual void accountStatus(AccountHandler handler) = 0;
    virtual void query(const QString &recordType, const CloudPredicate &predicate, int resultsLimit,
                       const std::optional<QByteArray> &cursor, PageHandler handler) = 0;

    // The source in use: the unavailable one unless one was set.
    static std::shared_ptr<CloudRecordSource> current();
    static void setCurrent(std::shared_ptr<CloudRecordSource> source);
};

class UnavailableCloudRecordSource : public CloudRecordSource
{
public:
    bool isAvailableOnThisSystem() const override { return false; }
    void accountStatus(AccountHandler handler) override;
    void query(const QString &recordType, const CloudPredicate &predicate, int resultsLimit,
               const std::optional<QByteArray> &cursor, PageHandler handler) override;
};
