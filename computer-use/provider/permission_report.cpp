#include "permission_report.hpp"

#include "core/permissions/permission_trust_settling.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane::PermissionReport {

namespace {

void sleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

bool accessibilityTrustedSettled(Permissions& permissions)
{
    return PermissionTrustSettling::settle(PermissionTrustSettling::accessibilityTimeoutMs, PermissionTrustSettling::defaultIntervalMs,
        sleepMilliseconds,
        [&] {
        return permissions.accessibilityTrusted();
    }).settled;
}

bool screenCaptureTrustedSettled(Permissions& permissions)
{
    return PermissionTrustSettling::settle(PermissionTrustSettling::screenCaptureTimeoutMs, PermissionTrustSettling::defaultIntervalMs,
        sleepMilliseconds,
        [&] {
        return permissions.screenCaptureTrusted();
    }).settled;
}

PermissionStatusSnapshot permissionStatusSnapshotSettled(Permissions& permissions)
{
    return PermissionStatusSnapshotProbe::capture([&] { return accessibilityTrustedSettled(permissions); },
        [&] { return screenCaptureTrustedSettled(permissions); });
}

int printPermissionStatus(Permissions& permissions)
{
    const auto text = permissionStatusSnapshotSettled(permissions).reportText() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

int writePermissionStatus(Permissions& permissions, const std::string& path)
{
    if (auto error = writeFileAtomically(path, permissionStatusSnapshotSettled(permissions).reportText())) {
        std::fprintf(stderr, "failed to write permission status: %s\n", error->c_str());
        return 1;
    }
    return 0;
}

std::optional<std::string> writeFileAtomically(const std::string& path, const std::string& contents)
{
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return std::string(std::strerror(errno)) + " (" + path + ")";
    auto fail = [&](int error) {
        close(descriptor);
        unlink(temporary.c_str());
        return std::string(std::strerror(error)) + " (" + path + ")";
    };
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t count = write(descriptor, contents.data() + written, contents.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail(count < 0 ? errno : EIO);
        written += static_cast<std::size_t>(count);
    }
    // mkostemp creates 0600; give the report the mode any new file of the user gets.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(descriptor, 0666 & ~mask) != 0 || fsync(descriptor) != 0)
        return fail(errno);
    if (close(descriptor) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return std::string(std::strerror(error)) + " (" + path + ")";
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return std::string(std::strerror(error)) + " (" + path + ")";
    }
    return std::nullopt;
}

} // namespace orvane::PermissionReport
