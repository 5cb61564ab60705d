<?xml version="1.0" encoding="UTF-8"?>
<!-- The cards of a card-list file as SQL for the sqlite3 shell, in one
     transaction with the program's journal settings: with mode=insert a row
     for each card of the owner, with mode=update each card's row of the same
     owner and code changed in place. With xsltproc (its string parameters
     owner and mode) piped into the sqlite3 shell, the benchmark's yardstick
     for import and Update From Device. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:param name="owner"/>
  <xsl:param name="mode" select="'insert'"/>

  <!-- A text as an SQL literal: quotes doubled. -->
  <xsl:template name="quoted">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="contains($text, &quot;'&quot;)">
        <xsl:value-of select="substring-before($text, &quot;'&quot;)"/>
        <xsl:text>''</xsl:text>
        <xsl:call-template name="quoted">
          <xsl:with-param name="text" select="substring-after($text, &quot;'&quot;)"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$text"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="/">
    <xsl:text>PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN;&#10;</xsl:text>
    <xsl:for-each select="KeyData/Key">
      <xsl:variable name="name">
        <xsl:call-template name="quoted">
          <xsl:with-param name="text" select="@Name"/>
        </xsl:call-template>
      </xsl:variable>
      <xsl:choose>
        <xsl:when test="$mode = 'update'">
          <xsl:value-of select="concat(&quot;update RfcardInfo set Name='&quot;, $name,
              &quot;', DoorNumber='&quot;, @DoorNum, &quot;', Mon=&quot;, @Mon, ', Tue=', @Tue,
              ', Wed=', @Wed, ', Thur=', @Thur, ', Fri=', @Fri, ', Sat=', @Sat, ', Sun=', @Sun,
              &quot;, TimeStart='&quot;, @TimeStart, &quot;', TimeEnd='&quot;, @TimeEnd,
              &quot;' where Owner='&quot;, $owner, &quot;' and Code='&quot;, @Code, &quot;';&quot;)"/>
        </xsl:when>
        <xsl:otherwise>
          <xsl:value-of select="concat('insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, ',
              'Wed, Thur, Fri, Sat, Sun, TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) ',
              &quot;values('&quot;, $name, &quot;', '&quot;, @Code, &quot;', '&quot;, @DoorNum,
              &quot;', &quot;, @Mon, ', ', @Tue, ', ', @Wed, ', ', @Thur, ', ', @Fri, ', ', @Sat,
              ', ', @Sun, &quot;, '&quot;, @TimeStart, &quot;', '&quot;, @TimeEnd,
              &quot;', 0, 0, 0, '&quot;, $owner, &quot;');&quot;)"/>
        </xsl:otherwise>
      </xsl:choose>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
    <xsl:text>COMMIT;&#10;</xsl:text>
  </xsl:template>
</xsl:stylesheet>
