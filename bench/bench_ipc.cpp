// Inter-process messaging beside its natural peers: a batch of messages posted and read back
// through our shared-memory queue, a POSIX message queue and a Boost.Interprocess message queue
// (64-byte and 4 KiB payloads), and an uncontended lock/unlock of our inter-process mutex beside
// a process-shared pthread mutex.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <mqueue.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <memory>
#include <string>
#include <vector>

#include "base/ipc/GIPCMessageQueue.h"
#include "base/ipc/GIPCName.h"
#include "base/ipc/GIPMutexBase.h"
#include "base/core/GLibrary.h"
#include "base/platform/GPlatform.h"
#include "base/platform/GProcessInfo.h"

namespace {

// Messages per iteration: what every queue holds at 4 KiB (ours: 7 records of 4116 bytes; POSIX
// queues allow 10 messages without privileges).
constexpr int kBatch = 7;
constexpr int32_t kSession = -1;

// The library once; its start makes what the inter-process classes need.
struct Library {
    Library() { GLibraryInit(); }
};

void StartLibrary()
{
    static Library library;
}

std::string UniqueName(const char* tag)
{
    return std::string("/brivelbench") + tag + std::to_string(getpid());
}

void Throughput(benchmark::State& state, size_t payloadSize)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(payloadSize));
}

void OurQueue(benchmark::State& state)
{
    StartLibrary();
    const int32_t size = int32_t(state.range(0));
    bool created = false;
    GIPCMessageQueue own(kSession, getpid(), 4242, created);
    GIPCMessageQueue sender(kSession, getpid(), 4242);  // a sender's handle, as another program has
    const GBuffer payload(std::string(size_t(size), 'x').data(), size);
    // The receiving side as the manager dispatches: into a batch reused from read to read.
    GIPCMessageBatch received;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            sender.Post(10004, payload);
        own.TakeAll(received);
        benchmark::DoNotOptimize(received[received.Count() - 1].GetPayload().GetBytes());
    }
    if (received.Count() != kBatch)
        state.SkipWithError("messages lost");
    Throughput(state, size_t(size));
}

void PosixQueue(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    const std::string name = UniqueName("mq");
    mq_attr attributes{};
    attributes.mq_maxmsg = kBatch;
    attributes.mq_msgsize = long(size);
    const mqd_t queue = mq_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600, &attributes);
    if (queue == mqd_t(-1)) {
        state.SkipWithError("mq_open failed");
        return;
    }
    mq_unlink(name.c_str());
    const std::string payload(size, 'x');
    std::vector<char> buffer(size);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            mq_send(queue, payload.data(), size, 0);
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(mq_receive(queue, buffer.data(), size, nullptr));
    }
    mq_close(queue);
    Throughput(state, size);
}

void BoostQueue(benchmark::State& state)
{
    namespace bip = boost::interprocess;
    const size_t size = size_t(state.range(0));
    const std::string name = UniqueName("bq").substr(1);
    bip::message_queue::remove(name.c_str());
    bip::message_queue queue(bip::create_only, name.c_str(), kBatch, size);
    const std::string payload(size, 'x');
    std::vector<char> buffer(size);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue.send(payload.data(), size, 0);
        for (int i = 0; i < kBatch; ++i) {
            bip::message_queue::size_type received = 0;
            unsigned priority = 0;
            queue.receive(buffer.data(), size, received, priority);
            benchmark::DoNotOptimize(received);
        }
    }
    bip::message_queue::remove(name.c_str());
    Throughput(state, size);
}

void OurMutex(benchmark::State& state)
{
    StartLibrary();
    GIPMutex mutex(kIPCNameSharedLock, GBuffer(UniqueName("m").substr(1).c_str()));
    for (auto _ : state) {
        mutex.Lock();
        mutex.Unlock();
    }
}

void SharedPthreadMutex(benchmark::State& state)
{
    void* memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* mutex = static_cast<pthread_mutex_t*>(memory);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(mutex, &attributes);
    for (auto _ : state) {
        pthread_mutex_lock(mutex);
        pthread_mutex_unlock(mutex);
    }
    pthread_mutex_destroy(mutex);
    munmap(memory, sizeof(pthread_mutex_t));
}

}  // namespace

BENCHMARK(OurQueue)->Arg(64)->Arg(4096);
BENCHMARK(PosixQueue)->Arg(64)->Arg(4096);
BENCHMARK(BoostQueue)->Arg(64)->Arg(4096);
BENCHMARK(OurMutex);
BENCHMARK(SharedPthreadMutex);

BENCHMARK_MAIN();
