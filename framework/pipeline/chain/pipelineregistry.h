// Registration of the pipeline's classes in the class factory. The object
// library's EnsureClassesRegistered calls it when this library is linked.
#pragma once

void RegisterPipelineClasses();
