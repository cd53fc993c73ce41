/*
 * Lists the members of OTween under their field names, so that a tween can be set up from scene
 * data without ValueTo().
 */
#include "src/environment/environment_components.h"

#include "engine/core/registry.h"
#include "src/environment/otween.h"

void registerEnvironmentComponents(qv::ComponentRegistry& registry) {
  // Authored values of isStart and startTime do not last: OTween::start() clears the first and
  // LaunchEase() sets the second when the delay is over.
  registry.add<OTween>("OTween")
      .field("id", &OTween::id)
      .field("target", &OTween::target)
      .field("easeType", &OTween::easeType)
      .field("delayToStart", &OTween::delayToStart)
      .field("duration", &OTween::duration)
      .field("isStart", &OTween::isStart)
      .field("startCallBack", &OTween::startCallBack)
      .field("updateCallBack", &OTween::updateCallBack)
      .field("endCallBack", &OTween::endCallBack)
      .field("startValue1", &OTween::startValue1)
      .field("startValue2", &OTween::startValue2)
      .field("startValue3", &OTween::startValue3)
      .field("endValue1", &OTween::endValue1)
      .field("endValue2", &OTween::endValue2)
      .field("endValue3", &OTween::endValue3)
      .field("startTime", &OTween::startTime)
      .field("variableType", &OTween::variableType);
}
