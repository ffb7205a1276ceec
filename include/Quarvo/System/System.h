#ifndef QUARVO_SYSTEM_SYSTEM_H
#define QUARVO_SYSTEM_SYSTEM_H

// The whole system layer: shared objects, logging, strings and the XML parser wrapper.

#include <Quarvo/System/Logger.h>
#include <Quarvo/System/SharedObject.h>
#include <Quarvo/System/SharedPtr.h>
#include <Quarvo/System/Sleep.h>
#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/DefaultHandler.h>
#include <Quarvo/System/Xml/XmlEscape.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#endif
