/*
 * Turns USB arrivals and departures into notifications. Listening first posts for the devices
 * found in the sysfs directory, then posts one disconnect, then hands callbacks to the source.
 * From there a socket notifier drains kernel messages, the parser classifies each one, and the
 * matching callback posts. The notifier needs a running Qt event loop in the thread that started
 * monitoring.
 */
#include "app/UsbWatcher.h"

#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cstring>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

SysfsUsbDeviceSource::SysfsUsbDeviceSource(const QString &devicesPath) : m_path(devicesPath) {}

SysfsUsbDeviceSource::~SysfsUsbDeviceSource()
{
    // The notifier goes first, because it must not watch a descriptor that is already closed.
    delete m_notifier;
    if (m_socket >= 0)
        ::close(m_socket);
}

QStringList SysfsUsbDeviceSource::attachedDevices()
{
    QStringList names;
    const QDir dir(m_path);
    // Devices are the entries without ':' (those are interfaces).
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        if (entry.contains(QLatin1Char(':')))
            continue;
        QFile product(dir.filePath(entry + QStringLiteral("/product")));
        QString name = entry;
        // A device without a readable product file, or with a blank one, is listed by its
        // directory entry, such as "1-2".
        if (product.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(product.readAll()).trimmed();
        names.append(name.isEmpty() ? entry : name);
    }
    return names;
}

int SysfsUsbDeviceSource::parseUevent(const QByteArray &message, QString *name)
{
    // Fields are separated by NUL bytes, the header first. "add@/devices/usb1/1-2" with both USB
    // fields present gives the name "1-2" and returns 1.
    const QList<QByteArray> fields = message.split('\0');
    if (fields.isEmpty())
        return 0;
    const QByteArray header = fields.first();
    const int at = header.indexOf('@');
    if (at < 0)
        return 0;
    const QByteArray action = header.left(at);
    bool usb = false, device = false;
    for (const QByteArray &f : fields) {
        if (f == "SUBSYSTEM=usb")
            usb = true;
        else if (f == "DEVTYPE=usb_device")
            device = true;
    }
    if (!usb || !device)
        return 0;
    // The name is filled in before the action is checked, so it can be set even when the result is
    // 0.
    if (name)
        *name = QString::fromUtf8(header.mid(header.lastIndexOf('/') + 1));
    if (action == "add")
        return 1;
    if (action == "remove")
        return -1;
    return 0;
}

bool SysfsUsbDeviceSource::startMonitoring(std::function<void(const QString &)> added, std::function<void()> removed)
{
    // A repeated call succeeds but keeps the callbacks of the first one.
    if (m_socket >= 0)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return false;
    sockaddr_nl addr;
    std::memset(&addr, 0, sizeof addr);
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = 1; // kernel uevents
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        ::close(fd);
        return false;
    }
    // Stored only once bound, so a failed attempt leaves -1 and a later call can try again.
    m_socket = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [fd, added, removed]() {
        char buffer[8192];
        // One activation may cover several queued messages. The socket is non-blocking, so recv
        // returns -1 once the queue is empty and the loop ends.
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            QString name;
            const int kind = parseUevent(QByteArray(buffer, int(n)), &name);
            if (kind > 0 && added)
                added(name);
            else if (kind < 0 && removed)
                removed();
        }
    });
    return true;
}

UsbWatcher::UsbWatcher(std::unique_ptr<UsbDeviceSource> source, QObject *parent)
    : QObject(parent), m_source(std::move(source))
{
}

void UsbWatcher::listen()
{
    if (!m_source)
        return;
    usbDeviceMatched(m_source->attachedDevices());
    usbDeviceTerminated();
    m_source->startMonitoring([](const QString &name) { usbDeviceMatched({name}); },
                              []() { usbDeviceTerminated(); });
}

void UsbWatcher::usbDeviceMatched(const QStringList &names)
{
    for (const QString &name : names) {
        if (name.isEmpty())
            break;
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("deviceConnected"));
    }
}

void UsbWatcher::usbDeviceTerminated()
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("deviceDisconnected"));
}
