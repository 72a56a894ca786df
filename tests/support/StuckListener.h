#pragma once

// A local channel that the system queues connections for but that nobody ever
// accepts, its queue already full: a connection attempt to it waits, as one to
// a browser too busy to take the starts that pile up.

#include "common/LocalChannel.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace KivoTest {

class TStuckListener {
public:
    explicit TStuckListener(const QString& name)
        : m_path(QFile::encodeName(Kivo::LocalChannelPath(name)))
    {
        ::unlink(m_path.constData());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.constData(), sizeof(address.sun_path) - 1);
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(m_listener, 0) != 0) {
            ADD_FAILURE() << "cannot listen on " << m_path.constData();
            return;
        }
        for (int i = 0; i < 8; ++i) {
            m_queued.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
            if (::connect(m_queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
                && errno == EAGAIN)
                return;
        }
        ADD_FAILURE() << "the queue of " << m_path.constData() << " did not fill";
    }
    ~TStuckListener()
    {
        for (const int socket : m_queued)
            ::close(socket);
        ::close(m_listener);
        ::unlink(m_path.constData());
    }
    TStuckListener(const TStuckListener&) = delete;
    TStuckListener& operator=(const TStuckListener&) = delete;

private:
    QByteArray m_path;
    int m_listener = -1;
    std::vector<int> m_queued;
};

}  // namespace KivoTest
