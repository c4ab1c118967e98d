<?xml version="1.0" encoding="UTF-8"?>
<!--
  Turns the content part of an OpenDocument Text package (content.xml) into one XHTML body that
  shows the document's structure without its formatting. Elements without a rule of their own pass
  their content through (the built-in rules).
-->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns="http://www.w3.org/1999/xhtml"
    xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
    xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
    xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
    xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
    xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    exclude-result-prefixes="office text table draw style svg xlink dc">

  <!-- Whitespace between block elements is layout of the XML file; inside paragraph content it
       separates words and is kept. -->
  <xsl:strip-space elements="office:* table:* draw:* text:list text:list-item text:list-header
      text:section text:note text:note-body text:table-of-content text:index-body
      text:index-title text:tracked-changes text:changed-region text:alphabetical-index
      text:illustration-index text:table-index text:object-index text:user-index
      text:bibliography"/>

  <!-- The numbered levels of the list styles, by style name and level: a list is numbered when
       its level has one. A lookup yields no more than the numbered levels of that name, and no
       list looks through the other levels of all styles of its name. -->
  <xsl:key name="numbered-level" match="text:list-style/text:list-level-style-number"
      use="concat(../@style:name, ' ', @text:level)"/>

  <!-- Of those, the levels that say more about their numbers than "1, 2, 3": a start value, or a
       kind of number that HTML has. Most lists find none, also among many styles of one name. -->
  <xsl:key name="numbering-level" match="text:list-style/text:list-level-style-number[
      @text:start-value or @style:num-format = 'a' or @style:num-format = 'A'
      or @style:num-format = 'i' or @style:num-format = 'I']"
      use="concat(../@style:name, ' ', @text:level)"/>

  <xsl:variable name="thirty-spaces" select="'                              '"/>

  <!-- ASCII characters that a contents entry's class keeps of a level as written. -->
  <xsl:variable name="name-characters"
      select="'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_'"/>

  <!-- Found once for every table of contents of the document. -->
  <xsl:variable name="headings" select="//text:h"/>

  <!-- Longer runs of spaces or cell repeats would not fit in memory as a page. The program
       recognises the messages that end a transformation here by their "Repeat limit:". -->
  <xsl:variable name="max-repeat" select="10000000"/>

  <!-- Only the document's own root: one nested in the text passes through, or every nesting
       would output the note section again. -->
  <xsl:template match="/office:document-content">
    <body>
      <xsl:apply-templates select="office:body/office:text"/>
      <xsl:call-template name="note-section"/>
    </body>
  </xsl:template>

  <!-- Paragraphs and inline content -->

  <xsl:template match="text:p">
    <p class="{translate(@text:style-name, '.', '_')}">
      <xsl:choose>
        <xsl:when test="node()">
          <xsl:apply-templates/>
        </xsl:when>
        <xsl:otherwise>
          <br/>
        </xsl:otherwise>
      </xsl:choose>
    </p>
  </xsl:template>

  <xsl:template match="text:h">
    <xsl:variable name="level">
      <xsl:call-template name="heading-level"/>
    </xsl:variable>
    <xsl:element name="h{$level}">
      <xsl:attribute name="class">
        <xsl:value-of select="translate(@text:style-name, '.', '_')"/>
      </xsl:attribute>
      <a name="{generate-id()}"/>
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>

  <!-- The level of the heading in context as HTML has it, 1 to 6: its outline level read as a
       number (whitespace around it, a "+" before it; a fraction counts as its whole part), 1
       when there is none or it is below 1 or no number, 6 when it is above 6. -->
  <xsl:template name="heading-level">
    <xsl:variable name="written" select="normalize-space(@text:outline-level)"/>
    <xsl:variable name="level" select="number(substring($written, 1 + starts-with($written, '+')))"/>
    <xsl:choose>
      <xsl:when test="$level &gt;= 6">6</xsl:when>
      <xsl:when test="$level &gt;= 2">
        <xsl:value-of select="floor($level)"/>
      </xsl:when>
      <xsl:otherwise>1</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The level of the heading in context as its contents entry's class tells it: its outline
       level read as a whole number, else as written when it is made of $name-characters, else 1,
       as when it has none. A level written the way XPath writes its number, the usual case,
       reads as written. -->
  <xsl:template name="outline-level">
    <xsl:choose>
      <xsl:when test="string(number(@text:outline-level)) = @text:outline-level">
        <xsl:value-of select="@text:outline-level"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="number">
          <xsl:apply-templates select="@text:outline-level" mode="whole-number"/>
        </xsl:variable>
        <xsl:variable name="written" select="normalize-space(@text:outline-level)"/>
        <xsl:choose>
          <xsl:when test="$number != ''">
            <xsl:value-of select="$number"/>
          </xsl:when>
          <xsl:when test="$written != '' and translate($written, $name-characters, '') = ''">
            <xsl:value-of select="$written"/>
          </xsl:when>
          <xsl:otherwise>1</xsl:otherwise>
        </xsl:choose>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A count as the format writes it: digits, perhaps after a "+", with whitespace around them.
       Anything else gives nothing. -->
  <xsl:template match="@*" mode="whole-number">
    <xsl:variable name="written" select="normalize-space()"/>
    <xsl:variable name="digits" select="substring($written, 1 + starts-with($written, '+'))"/>
    <xsl:if test="$digits != '' and translate($digits, '0123456789', '') = ''">
      <xsl:value-of select="number($digits)"/>
    </xsl:if>
  </xsl:template>

  <xsl:template match="text:span">
    <span class="{translate(@text:style-name, '.', '_')}">
      <xsl:apply-templates/>
    </span>
  </xsl:template>

  <xsl:template match="text:tab">
    <xsl:text> </xsl:text>
  </xsl:template>

  <xsl:template match="text:line-break">
    <br/>
  </xsl:template>

  <xsl:template match="text:s">
    <xsl:choose>
      <xsl:when test="not(@text:c)">
        <xsl:text> </xsl:text>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="spaces">
          <xsl:with-param name="count" select="number(@text:c)"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- As many spaces as $count, in blocks of thirty; a count of 0 or below, or one that is not a
       number, gives nothing, and a fraction rounds as substring() rounds. -->
  <xsl:template name="spaces">
    <xsl:param name="count"/>
    <xsl:choose>
      <xsl:when test="$count &gt; $max-repeat">
        <xsl:message terminate="yes">Repeat limit: a run of spaces is too long to show.</xsl:message>
      </xsl:when>
      <xsl:when test="$count &gt; 30">
        <xsl:call-template name="repeat-text">
          <xsl:with-param name="text" select="$thirty-spaces"/>
          <xsl:with-param name="times" select="floor($count div 30)"/>
        </xsl:call-template>
        <xsl:value-of select="substring($thirty-spaces, 1, $count mod 30)"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="substring($thirty-spaces, 1, $count)"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- $times copies of $text. Doubling the text keeps the depth and the number of calls
       logarithmic in $times, so a long run costs about as much as copying its characters. -->
  <xsl:template name="repeat-text">
    <xsl:param name="text"/>
    <xsl:param name="times"/>
    <xsl:if test="$times mod 2 = 1">
      <xsl:value-of select="$text"/>
    </xsl:if>
    <xsl:if test="$times &gt;= 2">
      <xsl:call-template name="repeat-text">
        <xsl:with-param name="text" select="concat($text, $text)"/>
        <xsl:with-param name="times" select="floor($times div 2)"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <xsl:template match="text:a">
    <a>
      <xsl:attribute name="href">
        <xsl:call-template name="safe-address">
          <xsl:with-param name="address" select="@xlink:href"/>
          <xsl:with-param name="schemes" select="' http https mailto '"/>
        </xsl:call-template>
      </xsl:attribute>
      <xsl:apply-templates/>
    </a>
  </xsl:template>

  <!-- $address as written when it is safe in a page that is saved and opened in a browser later:
       an in-page or relative address, or one whose scheme is one of $schemes (lower case,
       between spaces). Otherwise nothing: no script, data, file or other scheme, and no address
       of another host (//host/...). The address is read as browsers read it: without tabs and
       line breaks, leading spaces and letter case, and with "\" as "/". Anything before the first
       ":" that is not a path, query or fragment counts as a scheme. -->
  <xsl:template name="safe-address">
    <xsl:param name="address"/>
    <xsl:param name="schemes"/>
    <xsl:variable name="read" select="translate($address, '\&#9;&#10;&#13;', '/')"/>
    <xsl:variable name="first" select="substring(normalize-space($read), 1, 1)"/>
    <xsl:variable name="trimmed"
        select="substring($read, string-length(substring-before($read, $first)) + 1)"/>
    <xsl:variable name="before-colon" select="substring-before($trimmed, ':')"/>
    <xsl:variable name="scheme"
        select="translate($before-colon, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')"/>
    <xsl:choose>
      <xsl:when test="starts-with($trimmed, '//')"/>
      <xsl:when test="not(contains($trimmed, ':')) or contains($before-colon, '/')
          or contains($before-colon, '?') or contains($before-colon, '#')
          or ($scheme != '' and contains($schemes, concat(' ', $scheme, ' ')))">
        <xsl:value-of select="$address"/>
      </xsl:when>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="text:bookmark-start | text:bookmark">
    <a name="{@text:name}">
      <span style="font-size: 0px">
        <xsl:text> </xsl:text>
      </span>
    </a>
  </xsl:template>

  <!-- Notes: a link in place, the bodies in the note section after the text -->

  <xsl:template match="text:note">
    <a href="#footnote-{text:note-citation}">
      <sup>
        <xsl:value-of select="text:note-citation"/>
      </sup>
    </a>
  </xsl:template>

  <xsl:template match="text:note-body"/>

  <xsl:template name="note-section">
    <xsl:for-each select="//text:note">
      <p>
        <a name="footnote-{text:note-citation}">
          <sup>
            <xsl:value-of select="text:note-citation"/>
          </sup>
          <xsl:text>:</xsl:text>
        </a>
      </p>
      <xsl:apply-templates select="text:note-body/*"/>
    </xsl:for-each>
  </xsl:template>

  <!-- Tracked changes and annotations -->

  <xsl:template match="text:tracked-changes">
    <xsl:comment> Document has track-changes on </xsl:comment>
  </xsl:template>

  <xsl:template match="text:change"/>

  <xsl:template match="dc:creator">
    <meta name="author" content="{.}"/>
    <meta name="DC.creator" content="{.}"/>
  </xsl:template>

  <xsl:template match="dc:date">
    <meta name="revised" content="{.}"/>
    <meta name="DC.date" content="{.}"/>
  </xsl:template>

  <!-- Lists -->

  <xsl:template match="text:list">
    <xsl:variable name="level" select="count(ancestor::text:list) + 1"/>
    <!-- Inner lists take their numbering from the outermost list's style. -->
    <xsl:variable name="style-name">
      <xsl:choose>
        <xsl:when test="$level = 1">
          <xsl:value-of select="@text:style-name"/>
        </xsl:when>
        <xsl:otherwise>
          <xsl:value-of select="ancestor::text:list[last()]/@text:style-name"/>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="tag">
      <xsl:choose>
        <xsl:when test="key('numbered-level', concat($style-name, ' ', $level))">ol</xsl:when>
        <xsl:otherwise>ul</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="numbered" select="$tag = 'ol'"/>
    <xsl:variable name="level-style"
        select="key('numbering-level', concat($style-name, ' ', $level))[1]"/>
    <!-- The first number of a numbered list, empty for others. -->
    <xsl:variable name="first">
      <xsl:choose>
        <xsl:when test="not($numbered)"/>
        <xsl:when test="$level-style/@text:start-value
            or $level = 1 and (@text:continue-list or @text:continue-numbering)">
          <xsl:call-template name="first-number">
            <xsl:with-param name="level-style" select="$level-style"/>
            <xsl:with-param name="may-continue" select="$level = 1"/>
          </xsl:call-template>
        </xsl:when>
        <xsl:otherwise>1</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <!-- The same, only for lists whose items need it. -->
    <xsl:variable name="items-first">
      <xsl:if test="$numbered
          and text:list-item[@text:start-value or text:list and not(text:p or text:h)]">
        <xsl:value-of select="$first"/>
      </xsl:if>
    </xsl:variable>
    <xsl:element name="{$tag}">
      <xsl:attribute name="class">
        <xsl:value-of select="concat($style-name, '_', $level)"/>
      </xsl:attribute>
      <xsl:if test="$numbered">
        <xsl:call-template name="numbering">
          <xsl:with-param name="level-style" select="$level-style"/>
          <xsl:with-param name="first" select="$first"/>
        </xsl:call-template>
      </xsl:if>
      <xsl:apply-templates>
        <xsl:with-param name="first" select="$items-first"/>
      </xsl:apply-templates>
    </xsl:element>
  </xsl:template>

  <!-- In a numbered list ($first is its first number, given when an item needs it) an item that
       restarts the numbering keeps its number, and so does the item after one that shows none.
       An item shows no number and takes none when it holds a list but no paragraph of its own;
       HTML numbers every item. -->
  <xsl:template match="text:list-item">
    <xsl:param name="first"/>
    <li>
      <xsl:if test="$first != ''">
        <xsl:choose>
          <xsl:when test="@text:start-value">
            <xsl:call-template name="number-attribute">
              <xsl:with-param name="name" select="'value'"/>
              <xsl:with-param name="number">
                <xsl:apply-templates select="@text:start-value" mode="whole-number"/>
              </xsl:with-param>
            </xsl:call-template>
          </xsl:when>
          <xsl:when test="(text:p or text:h or not(text:list))
              and preceding-sibling::text:list-item[1][text:list and not(text:p or text:h)]">
            <xsl:call-template name="number-attribute">
              <xsl:with-param name="name" select="'value'"/>
              <xsl:with-param name="number">
                <xsl:call-template name="item-number">
                  <xsl:with-param name="first" select="$first"/>
                </xsl:call-template>
              </xsl:with-param>
            </xsl:call-template>
          </xsl:when>
        </xsl:choose>
      </xsl:if>
      <xsl:apply-templates/>
    </li>
  </xsl:template>

  <!-- The number of the numbered item in context, in a list that starts with $first. -->
  <xsl:template name="item-number">
    <xsl:param name="first"/>
    <xsl:variable name="restart" select="preceding-sibling::text:list-item[@text:start-value][1]"/>
    <xsl:variable name="restart-value">
      <xsl:apply-templates select="$restart/@text:start-value" mode="whole-number"/>
    </xsl:variable>
    <xsl:variable name="numbered-before"
        select="count(preceding-sibling::text:list-item[text:p or text:h or not(text:list)])"/>
    <xsl:choose>
      <xsl:when test="$restart-value != ''">
        <xsl:value-of select="$restart-value + 1 + $numbered-before - count(($restart
            | $restart/preceding-sibling::text:list-item)[text:p or text:h or not(text:list)])"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$first + $numbered-before"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- What a numbered list tells about its numbers: the first one, when it is not 1, and the
       kind of number, when HTML has it. Prefixes, suffixes and styles are formatting. -->
  <xsl:template name="numbering">
    <xsl:param name="level-style"/>
    <xsl:param name="first"/>
    <xsl:if test="$first != 1">
      <xsl:call-template name="number-attribute">
        <xsl:with-param name="name" select="'start'"/>
        <xsl:with-param name="number" select="$first"/>
      </xsl:call-template>
    </xsl:if>
    <xsl:variable name="format" select="string($level-style/@style:num-format)"/>
    <xsl:if test="$format = 'a' or $format = 'A' or $format = 'i' or $format = 'I'">
      <xsl:attribute name="type">
        <xsl:value-of select="$format"/>
      </xsl:attribute>
    </xsl:if>
  </xsl:template>

  <!-- An attribute holding $number, when it is one that HTML reads (an integer of 32 bits). -->
  <xsl:template name="number-attribute">
    <xsl:param name="name"/>
    <xsl:param name="number"/>
    <xsl:if test="$number != '' and $number &lt;= 2147483647">
      <xsl:attribute name="{$name}">
        <xsl:value-of select="$number"/>
      </xsl:attribute>
    </xsl:if>
  </xsl:template>

  <!-- The first number of the list in context: the one found for it when it continues another
       (only outer lists, $may-continue, do), else its level style's start value, else 1. -->
  <xsl:template name="first-number">
    <xsl:param name="level-style"/>
    <xsl:param name="may-continue" select="false()"/>
    <xsl:variable name="continued-start">
      <xsl:if test="$may-continue">
        <xsl:value-of select="substring-before(
            substring-after($continued-starts, concat(' ', generate-id(), ':')), ' ')"/>
      </xsl:if>
    </xsl:variable>
    <xsl:variable name="start-value">
      <xsl:apply-templates select="$level-style/@text:start-value" mode="whole-number"/>
    </xsl:variable>
    <xsl:choose>
      <xsl:when test="$continued-start != ''">
        <xsl:value-of select="$continued-start"/>
      </xsl:when>
      <xsl:when test="$start-value != ''">
        <xsl:value-of select="$start-value"/>
      </xsl:when>
      <xsl:otherwise>1</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The number of the last numbered item of the list in context, which starts with $start: an
       item with a start value restarts the count there. -->
  <xsl:template name="last-number">
    <xsl:param name="start"/>
    <xsl:variable name="restart" select="text:list-item[@text:start-value][last()]"/>
    <xsl:variable name="restart-value">
      <xsl:apply-templates select="$restart/@text:start-value" mode="whole-number"/>
    </xsl:variable>
    <xsl:choose>
      <xsl:when test="$restart-value != ''">
        <xsl:value-of select="$restart-value + count($restart/following-sibling::text:list-item
            [text:p or text:h or not(text:list)])"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of
            select="$start - 1 + count(text:list-item[text:p or text:h or not(text:list)])"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Numbering that goes on from another list. An outer list (one in no other list) continues
       the list that its text:continue-list names; else, with text:continue-numbering, the outer
       list before it, when both have the same list style. It then starts after that list's last
       number. The outer lists are numbered once, in document order, as halves of halves, so
       that no recursion deepens with their number. The result is " id:start " for each list
       that continues another, by its generated identifier. -->
  <xsl:variable name="continued-starts">
    <xsl:if test="$outer-lists[@text:continue-list or @text:continue-numbering]">
      <xsl:variable name="continued-ids">
        <xsl:for-each select="$outer-lists[normalize-space(@text:continue-list) != '']">
          <xsl:value-of select="concat(' ', normalize-space(@text:continue-list), ' ')"/>
        </xsl:for-each>
      </xsl:variable>
      <xsl:variable name="numbered">
        <xsl:call-template name="number-lists">
          <xsl:with-param name="lists" select="$outer-lists"/>
          <xsl:with-param name="state" select="' |'"/>
          <xsl:with-param name="continued-ids" select="$continued-ids"/>
        </xsl:call-template>
      </xsl:variable>
      <xsl:value-of select="substring-before($numbered, '#')"/>
    </xsl:if>
  </xsl:variable>

  <!-- Lists in no other list, as they are shown. -->
  <xsl:variable name="outer-lists"
      select="/descendant::text:list[not(ancestor::text:list or ancestor::text:tracked-changes)]"/>

  <!-- Numbers $lists after $state, the state after the lists before them:
       "last ends|style", the last number and the list style of the list just before (no number
       before the first list), and " id:last " for each earlier list that a later one names by
       its xml:id ($continued-ids lists those names). Gives the starts of the lists that
       continue another, then "#", then the state after $lists. -->
  <xsl:template name="number-lists">
    <xsl:param name="lists"/>
    <xsl:param name="state"/>
    <xsl:param name="continued-ids"/>
    <xsl:variable name="count" select="count($lists)"/>
    <xsl:choose>
      <xsl:when test="$count = 1">
        <xsl:for-each select="$lists">
          <xsl:call-template name="number-list">
            <xsl:with-param name="state" select="$state"/>
            <xsl:with-param name="continued-ids" select="$continued-ids"/>
          </xsl:call-template>
        </xsl:for-each>
      </xsl:when>
      <xsl:when test="$count &gt; 1">
        <xsl:variable name="half" select="floor($count div 2)"/>
        <xsl:variable name="first">
          <xsl:call-template name="number-lists">
            <xsl:with-param name="lists" select="$lists[position() &lt;= $half]"/>
            <xsl:with-param name="state" select="$state"/>
            <xsl:with-param name="continued-ids" select="$continued-ids"/>
          </xsl:call-template>
        </xsl:variable>
        <xsl:variable name="second">
          <xsl:call-template name="number-lists">
            <xsl:with-param name="lists" select="$lists[position() &gt; $half]"/>
            <xsl:with-param name="state" select="substring-after($first, '#')"/>
            <xsl:with-param name="continued-ids" select="$continued-ids"/>
          </xsl:call-template>
        </xsl:variable>
        <xsl:value-of select="concat(substring-before($first, '#'), $second)"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="concat('#', $state)"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- One step of number-lists, for the outer list in context. The end of a list goes from the
       state once the one list that names it has continued it. -->
  <xsl:template name="number-list">
    <xsl:param name="state"/>
    <xsl:param name="continued-ids"/>
    <xsl:variable name="previous-last" select="substring-before($state, ' ')"/>
    <xsl:variable name="ends" select="substring-before(substring-after($state, ' '), '|')"/>
    <xsl:variable name="name" select="normalize-space(@text:continue-list)"/>
    <xsl:variable name="named" select="concat(' ', generate-id(id($name)[1]), ':')"/>
    <xsl:variable name="named-last" select="substring-before(substring-after($ends, $named), ' ')"/>
    <xsl:variable name="start">
      <xsl:choose>
        <xsl:when test="$name != ''">
          <xsl:if test="$named-last != ''">
            <xsl:value-of select="$named-last + 1"/>
          </xsl:if>
        </xsl:when>
        <xsl:when test="normalize-space(@text:continue-numbering) = 'true' and $previous-last != ''
            and substring-after($state, '|') = string(@text:style-name)">
          <xsl:value-of select="$previous-last + 1"/>
        </xsl:when>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="first">
      <xsl:choose>
        <xsl:when test="$start != ''">
          <xsl:value-of select="$start"/>
        </xsl:when>
        <xsl:otherwise>
          <xsl:call-template name="first-number">
            <xsl:with-param name="level-style"
                select="key('numbering-level', concat(@text:style-name, ' 1'))[1]"/>
          </xsl:call-template>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="last">
      <xsl:call-template name="last-number">
        <xsl:with-param name="start" select="$first"/>
      </xsl:call-template>
    </xsl:variable>
    <xsl:if test="$start != ''">
      <xsl:value-of select="concat(' ', generate-id(), ':', $start, ' ')"/>
    </xsl:if>
    <xsl:value-of select="concat('#', $last, ' ')"/>
    <xsl:if test="@xml:id and contains($continued-ids, concat(' ', normalize-space(@xml:id), ' '))">
      <xsl:value-of select="concat(' ', generate-id(), ':', $last, ' ')"/>
    </xsl:if>
    <xsl:variable name="named-end" select="concat($named, $named-last, ' ')"/>
    <xsl:choose>
      <xsl:when test="$named-last != '' and not(contains(
          substring-after($continued-ids, concat(' ', $name, ' ')), concat(' ', $name, ' ')))">
        <xsl:value-of
            select="concat(substring-before($ends, $named-end), substring-after($ends, $named-end))"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$ends"/>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:value-of select="concat('|', @text:style-name)"/>
  </xsl:template>

  <!-- Tables -->

  <!-- Columns and rows stand in their table or in groups, which nest; header rows, also those
       of a row group, go into the thead. -->
  <xsl:template match="table:table">
    <xsl:variable name="table" select="generate-id()"/>
    <xsl:variable name="header-rows" select="table:table-header-rows
        | table:table-row-group/descendant::table:table-header-rows
            [generate-id(ancestor::table:table[1]) = $table]"/>
    <table class="{@table:style-name}">
      <colgroup>
        <xsl:apply-templates select="*" mode="columns"/>
      </colgroup>
      <xsl:if test="$header-rows//table:table-row">
        <thead>
          <xsl:apply-templates select="$header-rows/*" mode="rows"/>
        </thead>
      </xsl:if>
      <tbody>
        <xsl:apply-templates select="*" mode="rows"/>
      </tbody>
    </table>
  </xsl:template>

  <xsl:template match="table:table-columns | table:table-column-group | table:table-header-columns"
      mode="columns">
    <xsl:apply-templates select="*" mode="columns"/>
  </xsl:template>

  <xsl:template match="*" mode="columns"/>

  <xsl:template match="table:table-rows | table:table-row-group" mode="rows">
    <xsl:apply-templates select="*" mode="rows"/>
  </xsl:template>

  <xsl:template match="table:table-row" mode="rows">
    <xsl:apply-templates select="."/>
  </xsl:template>

  <xsl:template match="*" mode="rows"/>

  <xsl:template match="table:table-column" mode="columns">
    <col>
      <xsl:if test="@table:number-columns-repeated">
        <xsl:attribute name="span">
          <xsl:value-of select="@table:number-columns-repeated"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:if test="@table:style-name">
        <xsl:attribute name="class">
          <xsl:value-of select="translate(@table:style-name, '.', '_')"/>
        </xsl:attribute>
      </xsl:if>
    </col>
  </xsl:template>

  <xsl:template match="table:table-row">
    <tr>
      <xsl:apply-templates select="table:table-cell"/>
    </tr>
  </xsl:template>

  <!-- A count that is not a whole number of at least 1 (0, negative, fractional, not a number)
       shows the cell once. -->
  <xsl:template match="table:table-cell">
    <xsl:variable name="repeat" select="number(@table:number-columns-repeated)"/>
    <xsl:choose>
      <xsl:when test="$repeat &gt; $max-repeat">
        <xsl:message terminate="yes">Repeat limit: a table cell is repeated too often to show.</xsl:message>
      </xsl:when>
      <xsl:when test="$repeat &gt;= 2 and $repeat = floor($repeat)">
        <xsl:call-template name="cell-copies">
          <xsl:with-param name="times" select="$repeat"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="cell"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="cell-copies">
    <xsl:param name="times"/>
    <xsl:choose>
      <xsl:when test="$times &gt;= 2">
        <xsl:variable name="half" select="floor($times div 2)"/>
        <xsl:call-template name="cell-copies">
          <xsl:with-param name="times" select="$half"/>
        </xsl:call-template>
        <xsl:call-template name="cell-copies">
          <xsl:with-param name="times" select="$times - $half"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="cell"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="cell">
    <td>
      <xsl:if test="@table:style-name">
        <xsl:attribute name="class">
          <xsl:value-of select="translate(@table:style-name, '.', '_')"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:if test="@table:number-columns-spanned">
        <xsl:attribute name="colspan">
          <xsl:value-of select="@table:number-columns-spanned"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:if test="@table:number-rows-spanned">
        <xsl:attribute name="rowspan">
          <xsl:value-of select="@table:number-rows-spanned"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:apply-templates/>
    </td>
  </xsl:template>

  <!-- Frames and images -->

  <xsl:template match="draw:frame">
    <div class="{translate(@draw:style-name, '.', '_')}">
      <xsl:attribute name="style">
        <xsl:text>border: 1px solid #888;</xsl:text>
        <xsl:call-template name="size-declaration">
          <xsl:with-param name="property" select="'width'"/>
          <xsl:with-param name="size" select="@svg:width"/>
        </xsl:call-template>
        <xsl:call-template name="size-declaration">
          <xsl:with-param name="property" select="'height'"/>
          <xsl:with-param name="size" select="@svg:height"/>
        </xsl:call-template>
      </xsl:attribute>
      <xsl:apply-templates/>
    </div>
  </xsl:template>

  <!-- " $property: $size;" when $size is a length (a number and a unit, such as 2.5cm, 120px or
       50%); anything else in a style attribute could place or hide the frame, or fetch. -->
  <xsl:template name="size-declaration">
    <xsl:param name="property"/>
    <xsl:param name="size"/>
    <xsl:variable name="unit-letters" select="'cmniptxe%'"/>
    <xsl:variable name="number" select="translate($size, $unit-letters, '')"/>
    <xsl:variable name="unit" select="translate($size, '-0123456789.', '')"/>
    <xsl:if test="concat($number, $unit) = $size and $unit != ''
        and contains(' cm mm in pt pc px em % ', concat(' ', $unit, ' '))
        and string(number($number)) != 'NaN'">
      <xsl:value-of select="concat(' ', $property, ': ', $size, ';')"/>
    </xsl:if>
  </xsl:template>

  <!-- A picture anchored as a character stays in its line of text. -->
  <xsl:template match="draw:frame/draw:image">
    <img>
      <xsl:attribute name="style">
        <xsl:text>width: 100%; height: 100%;</xsl:text>
        <xsl:if test="not(../@text:anchor-type = 'as-char' or ../@text:anchor-type = 'character')">
          <xsl:text> display: block;</xsl:text>
        </xsl:if>
      </xsl:attribute>
      <xsl:attribute name="alt">
        <xsl:value-of select="../svg:desc"/>
      </xsl:attribute>
      <xsl:attribute name="src">
        <xsl:call-template name="safe-address">
          <xsl:with-param name="address" select="@xlink:href"/>
          <xsl:with-param name="schemes" select="''"/>
        </xsl:call-template>
      </xsl:attribute>
    </img>
  </xsl:template>

  <xsl:template match="svg:desc"/>

  <!-- Tables of contents: the index title, then an entry for every heading of the document -->

  <xsl:template match="text:table-of-content">
    <div class="toc">
      <xsl:apply-templates select="text:index-body/text:index-title"/>
      <xsl:for-each select="$headings">
        <xsl:variable name="level">
          <xsl:call-template name="outline-level"/>
        </xsl:variable>
        <p class="toc_outline_level_{$level}">
          <a href="#{generate-id()}">
            <xsl:value-of select="."/>
          </a>
        </p>
      </xsl:for-each>
    </div>
  </xsl:template>

</xsl:stylesheet>
