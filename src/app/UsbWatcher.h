#pragma once

// The watch for USB devices arriving and leaving. When armed it reports the
// devices already attached (one callback per device name, stopping at the
// first unreadable name) and then one "removed" pass; afterwards the source
// reports changes as they happen. The default source reads
// /sys/bus/usb/devices, then listens on a kernel uevent netlink socket.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

class UsbDeviceSource
{
public:
    virtual ~UsbDeviceSource() = default;
    // Names of the attached devices; an empty name is one that cannot be read.
    virtual QStringList attachedDevices() = 0;
    // Starts reporting: `added` with a device's name, `removed` when one left.
    // False when the registration failed.
    virtual bool startMonitoring(std::function<void(const QString &)> added,
                                 std::function<void()> removed) = 0;
};

class SysfsUsbDeviceSource : public UsbDeviceSource
{
public:
    explicit SysfsUsbDeviceSource(const QString &devicesPath = QStringLiteral("/sys/bus/usb/devices"));
    ~SysfsUsbDeviceSource() override;
    QStringList attachedDevices() override;
    bool startMonitoring(std::function<void(const QString &)> added, std::function<void()> removed) override;

    // Parses one kernel uevent message: +1 a USB device was added, -1 one
    // was removed, 0 anything else; `name` gets its device name.
    static int parseUevent(const QByteArray &message, QString *name);

private:
    QString m_path;
    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
};

class UsbWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UsbWatcher(std::unique_ptr<UsbDeviceSource> source, QObject *parent = nullptr);

    // Arms the watch: reports the attached devices, then one removal pass.
    void listen();
    // Posts "deviceConnected" per readable name, stopping at the first that
    // cannot be read.
    static void usbDeviceMatched(const QStringList &names);
    // Posts "deviceDisconnected" once.
    static void usbDeviceTerminated();

private:
    std::unique_ptr<UsbDeviceSource> m_source;
};
