<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL" sourcelanguage="pl_PL">
<context>
    <name>ActivateCardDialog</name>
    <message numerus="yes">
        <location filename="../activation/ActivateCardDialog.cpp" line="+406"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>od %1 do %n znaku</numerusform>
            <numerusform>od %1 do %n znaków</numerusform>
            <numerusform>od %1 do %n znaków</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ActivateKarvenPinDialog</name>
    <message numerus="yes">
        <location filename="../../rezede/ActivateKarvenPinDialog.cpp" line="+215"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>od %1 do %n znaku</numerusform>
            <numerusform>od %1 do %n znaków</numerusform>
            <numerusform>od %1 do %n znaków</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ChangePinDialog</name>
    <message numerus="yes">
        <location filename="../cards/ChangePinDialog.cpp" line="+818"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>od %1 do %n znaku</numerusform>
            <numerusform>od %1 do %n znaków</numerusform>
            <numerusform>od %1 do %n znaków</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MrvGuiCtx</name>
    <message numerus="yes">
        <location filename="../engine/MrvGuiCtx.cpp" line="+878"/>
        <source>Certyfikat straci ważność za %n dni.</source>
        <translation>
            <numerusform>Certyfikat straci ważność za %n dzień.</numerusform>
            <numerusform>Certyfikat straci ważność za %n dni.</numerusform>
            <numerusform>Certyfikat straci ważność za %n dni.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Pkcs11Utils</name>
    <message numerus="yes">
        <location filename="../cards/Pkcs11Utils.cpp" line="+765"/>
        <location line="+4"/>
        <source>%n bajtów</source>
        <translation>
            <numerusform>%n bajt</numerusform>
            <numerusform>%n bajty</numerusform>
            <numerusform>%n bajtów</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RezedeificationManager</name>
    <message numerus="yes">
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+332"/>
        <source>Dokument nie zawiera dokładnie %n podpisów!</source>
        <translation>
            <numerusform>Dokument nie zawiera dokładnie %n podpisu!</numerusform>
            <numerusform>Dokument nie zawiera dokładnie %n podpisów!</numerusform>
            <numerusform>Dokument nie zawiera dokładnie %n podpisów!</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../../rezede/RezedeificationManager.cpp" line="+706"/>
        <source>Stary certyfikat konczy się poźniej niż %n dni. </source>
        <translation>
            <numerusform>Stary certyfikat konczy się poźniej niż %n dzień. </numerusform>
            <numerusform>Stary certyfikat konczy się poźniej niż %n dni. </numerusform>
            <numerusform>Stary certyfikat konczy się poźniej niż %n dni. </numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RezedeificationParametersDialog</name>
    <message numerus="yes">
        <location filename="../../rezede/RezedeificationParametersDialog.cpp" line="+101"/>
        <source>pozostający okres ważności
bieżącego certyfikatu (max %n dni)</source>
        <translation>
            <numerusform>pozostający okres ważności
bieżącego certyfikatu (max %n dzień)</numerusform>
            <numerusform>pozostający okres ważności
bieżącego certyfikatu (max %n dni)</numerusform>
            <numerusform>pozostający okres ważności
bieżącego certyfikatu (max %n dni)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+34"/>
        <location line="+1"/>
        <source>%n miesięcy</source>
        <translation>
            <numerusform>%n miesiąc</numerusform>
            <numerusform>%n miesiące</numerusform>
            <numerusform>%n miesięcy</numerusform>
        </translation>
    </message>
</context>
</TS>
