#pragma once

#include "app/dictation_types.h"

namespace tovrelin {

// Ends a cloud dictation when the user cancels dictating. Provided by the
// cloud-dictation feature; used by local dictation's cancel.
class CloudDictationStop {
public:
    virtual ~CloudDictationStop() = default;

    // Stops whatever the record runs and leaves it idle; cannot fail. The
    // caller holds the `cloud_dictation` lock; blocks while the session's
    // threads end.
    virtual void stop_cloud_dictation(CloudDictationSlot& cloud) = 0;
};

// Until the cloud-dictation feature exists the record holds no session; it
// is reset all the same.
class NoCloudDictation final : public CloudDictationStop {
public:
    void stop_cloud_dictation(CloudDictationSlot& cloud) override
    {
        cloud.session.reset();
        cloud.running = false;
    }
};

}
