#pragma once

#include "app/dictation_types.h"

namespace tovrelin {

// Ends a cloud dictation. Provided by the cloud-dictation feature; used by
// local dictation's cancel.
class CloudDictationStop {
public:
    virtual ~CloudDictationStop() = default;

    // Stops whatever the record runs and leaves it idle; cannot fail. The
    // last whole frames captured go out as one more chunk before it returns.
    // The caller holds the `cloud_dictation` lock; blocks while the session's
    // threads end.
    virtual void stop_cloud_dictation(CloudDictationSlot& cloud) = 0;

    // The same for an abandoned dictation: the audio not yet sent is dropped,
    // so nothing of it leaves the program.
    virtual void cancel_cloud_dictation(CloudDictationSlot& cloud) = 0;
};

// For tests of the features that only reset the record.
class NoCloudDictation final : public CloudDictationStop {
public:
    void stop_cloud_dictation(CloudDictationSlot& cloud) override
    {
        cloud.session.reset();
        cloud.running = false;
    }
    void cancel_cloud_dictation(CloudDictationSlot& cloud) override { stop_cloud_dictation(cloud); }
};

}
