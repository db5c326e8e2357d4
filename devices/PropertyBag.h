#pragma once
// A small named-value store that an object writes itself into and reads itself back from, so
// that the object can be kept in the settings as one text.
//
// The text is a one-line XML element:
//   <PropertyBag><Property Name="rWavelength" Type="Single">450</Property>...</PropertyBag>
// Singles are printed with nine significant digits, which gives back exactly the float that
// was written. A name that was never written reads 0. A text that is not such a bag (broken
// XML, another root element, a value that is not a number) raises an AppError that callers
// catch and fall back from. The text holds double quotes: whatever keeps it (the registry, a
// settings export) must keep it whole.
#include <QString>
#include <utility>
#include <vector>

class XMLPropertyBag;

// What an object does to be kept in a bag.
class IXMLPropertyBag {
public:
    virtual ~IXMLPropertyBag() = default;
    virtual void WriteProperties(XMLPropertyBag& bag) const = 0;
    virtual void ReadProperties(const XMLPropertyBag& bag) = 0;
};

class XMLPropertyBag {
public:
    // The error number a text that is no bag raises.
    static constexpr qint32 ErrBadContents = 380;

    // A later write of a name replaces the earlier value and keeps its place.
    void WriteProperty(const QString& name, float value);
    // 0 when the name was never written.
    float ReadProperty(const QString& name) const;
    bool Contains(const QString& name) const;

    // The whole bag as text.
    QString Contents() const;
    // Replaces the bag's values by those of the text; on an error the bag is left empty.
    void SetContents(const QString& text);

    // The object through the bag and back.
    void SaveObject(const IXMLPropertyBag& object);
    void RestoreObject(IXMLPropertyBag& object) const { object.ReadProperties(*this); }

    // Nine significant digits, C locale: the shortest form that always reads back the same float.
    static QString FormatSingle(float value);

private:
    std::vector<std::pair<QString, float>> m_values;
};
